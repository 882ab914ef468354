// What the application sees of the window that hosts its page: events to the page, a
// message dialog, the window's geometry and opening an address in the default browser;
// and the table of methods the application publishes for the page. The GTK window
// implements Shell and binds every entry of the table; logic tests use a recording fake.
// No GUI header here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::app {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  int x = 0;
  int y = 0;
  bool operator==(const Position&) const = default;
};

// Question dialogs offer "Yes" and "No"; the other kinds offer "OK".
enum class DialogKind { info, warning, error, question };

struct MessageDialog {
  DialogKind kind = DialogKind::info;
  std::string title;
  std::string message;
  std::string defaultButton;  // the label of the button that Return presses, e.g. "No"
};

// A desktop notification: seen while another window (the game) is in front.
struct DesktopNotification {
  std::string title;
  std::string body;
};

// Every operation may be called from any thread. Calls other than Emit and OpenURL wait
// for the window's own thread; after the window has closed they do nothing and answer
// zero values (dialogs: an error).
class Shell {
 public:
  virtual ~Shell() = default;

  // Delivers the event to the page's listeners after everything emitted or answered
  // before it. Dropped when no page is loaded (nobody could listen yet).
  virtual void Emit(std::string_view event, json::Value payload) = 0;
  // Shows a modal dialog and returns the label of the button pressed ("Yes", "No", "OK");
  // closing it without a button answers the default button.
  virtual Result<std::string> ShowMessage(const MessageDialog& dialog) = 0;

  virtual bool IsMaximised() = 0;
  virtual void Maximise() = 0;
  // Size of the window's content in pixels.
  virtual Size GetSize() = 0;
  virtual void SetSize(Size size) = 0;
  // Position of the window's top-left corner on the screen in pixels.
  virtual Position GetPosition() = 0;
  virtual void SetPosition(Position position) = 0;

  // Opens an http or https address in the user's default browser; other addresses are
  // refused.
  virtual Status OpenURL(std::string_view address) = 0;

  // Shows a desktop notification; an error when the desktop has no notification service.
  virtual Status Notify(const DesktopNotification& notification) = 0;
};

// A method the page can call by name. It receives the JSON array of the call's
// arguments and runs on a thread of its own; its value (null for none) resolves the
// page's promise, its error's text rejects it.
using Method = std::function<Result<json::Value>(const json::Value& arguments)>;
using MethodTable = std::map<std::string, Method, std::less<>>;

}  // namespace quelbo::app
