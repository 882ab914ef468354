// The program's one window: a GTK window hosting a WebKit view that shows the embedded
// page and binds a method table for its script. Implements app::Shell for the application.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/shell.hpp"
#include "common/embedded.hpp"
#include "common/error.hpp"

namespace quelbo::shell {

// Colour components 0-255; alpha 0 (transparent) to 1.
struct Colour {
  int red = 0;
  int green = 0;
  int blue = 0;
  double alpha = 1;
};

struct WindowOptions {
  std::string title;
  app::Size size;                             // initial size of the content
  bool maximised = false;                     // start maximised
  Colour background;                          // shown before and behind the page
  std::span<const embedded::File> pageFiles;  // index.html at the root
  app::MethodTable methods;
  bool automation = false;  // WebDriver may drive the page (builds made with QUELBO_AUTOMATION only)
  // Once, on the main thread, after the window is built and before the page is shown.
  std::function<void(app::Shell&)> onStartup;
  // On the main thread each time the page's document has finished loading.
  std::function<void(app::Shell&)> onPageReady;
  // On the main thread when the user asks to close; true lets the window close. Unset
  // closes at once.
  std::function<bool(app::Shell&)> onBeforeClose;
};

class Window final : public app::Shell {
 public:
  // Construct on the thread that will call Run.
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and runs until it has closed and the page calls still running have
  // ended. Errors when there is no display or the page cannot be set up. Once per Window.
  Status Run(WindowOptions options);

  // Asks the window to close exactly as the user's close button does (the before-close
  // callback decides). Any thread.
  void RequestClose();

  void Emit(std::string_view event, json::Value payload) override;
  Result<std::string> ShowMessage(const app::MessageDialog& dialog) override;
  bool IsMaximised() override;
  void Maximise() override;
  app::Size GetSize() override;
  void SetSize(app::Size size) override;
  app::Position GetPosition() override;
  void SetPosition(app::Position position) override;
  Status OpenURL(std::string_view address) override;
  Status Notify(const app::DesktopNotification& notification) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quelbo::shell
