/*
 * Runs the GTK window that hosts the page view. Impl owns the MainQueue, Bridge and Notifier, plus
 * the window and view pointers that build sets and the destroy handler clears. Run initialises
 * GTK, builds and shows the window, loads the index address, and blocks in gtk_main until the
 * window is destroyed, then stops the bridge. Public calls from any thread reach GTK through the
 * queue and answer a fixed fallback once the window is gone.
 */
#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_bridge/page.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"
#include "shell/bridge.hpp"
#include "shell/main_queue.hpp"
#include "shell/notifier.hpp"
#include "shell/page_view.hpp"

namespace quelbo::shell {

struct Window::Impl {
  Window& owner;
  MainQueue queue;
  Bridge bridge;
  Notifier notifier;
  WindowOptions options;
  GtkWindow* window = nullptr;  // owned by GTK; null before Run and once destroyed
  WebKitWebView* view = nullptr;
  bool ran = false;
  bool askingToClose = false;  // the before-close callback is running

  // The bridge's callbacks capture this Impl. queue is declared before bridge, so it exists when
  // the bridge is built and outlives it.
  explicit Impl(Window& self)
      : owner(self), bridge(
                         queue, [this](const std::string& script) { evaluate(script); },
                         [this](std::string_view address) { return openURL(address); }) {}

  void evaluate(const std::string& script) {
    if (view == nullptr) return;
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // GTK rather than platform::OpenURL: its launch context lets the browser take the focus.
  Status openURL(std::string_view address) {
    TRY(platform::CheckBrowserAddress(address));
    GError* error = nullptr;
    std::string uri(address);
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
      Error failure("failed to open address: " + std::string(error ? error->message : "unknown error"));
      g_clear_error(&error);
      return Fail(std::move(failure));
    }
    return {};
  }

  // Geometry and dialogs run on the main thread; other threads wait for their turn.
  template <class F>
  auto onMain(F function, decltype(function()) fallback) {
    // The window check runs on the main thread itself, so a destroy that happened before the task
    // ran still yields fallback, as does a queue closed before the task ran.
    return queue.Call([this, function = std::move(function), fallback] { return window ? function() : fallback; })
        .value_or(fallback);
  }
  template <class F>
  void onMainDo(F function) {
    // The value returned only satisfies Call's return type and is discarded.
    queue.Call([this, function = std::move(function)] {
      if (window) function();
      return true;
    });
  }

  Status build();
  Result<std::string> showMessage(const app::MessageDialog& dialog);

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
};

namespace {

GtkMessageType messageType(app::DialogKind kind) {
  switch (kind) {
    case app::DialogKind::warning: return GTK_MESSAGE_WARNING;
    case app::DialogKind::error: return GTK_MESSAGE_ERROR;
    case app::DialogKind::question: return GTK_MESSAGE_QUESTION;
    case app::DialogKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

GtkResponseType responseOf(std::string_view label) {
  if (label == "Yes") return GTK_RESPONSE_YES;
  if (label == "No") return GTK_RESPONSE_NO;
  // Any other label, an empty one included, makes OK the preferred response.
  return GTK_RESPONSE_OK;
}

std::string labelOf(int response, app::DialogKind kind) {
  switch (response) {
    case GTK_RESPONSE_YES: return "Yes";
    case GTK_RESPONSE_NO: return "No";
    case GTK_RESPONSE_OK: return "OK";
    default: return kind == app::DialogKind::question ? "No" : "OK";  // closed without a button
  }
}

}  // namespace

Status Window::Impl::build() {
  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_default_size(window, options.size.width, options.size.height);
  if (options.maximised) gtk_window_maximize(window);

  PageViewHooks hooks{
      .onRequest = [this](std::string_view text) { bridge.HandleRequest(text); },
      .onLoading = [this](bool loaded) { bridge.SetPageLoaded(loaded); },
      .onLoaded =
          [this] {
            if (options.onPageReady) options.onPageReady(owner);
          },
      .onExternal =
          [this](std::string_view address) {
            if (Status opened = openURL(address); !opened) Log("{}", opened.error().message());
          },
  };
  // The methods must be bound before the page script is built, because that script lists them.
  bridge.SetMethods(std::move(options.methods));
  // On failure, window stays set, and Run destroys it.
  TRY_ASSIGN(view, CreatePageView(options.pageFiles, bridge.PageScript(), std::move(hooks), options.automation));
  const Colour& colour = options.background;
  // Colour channels run from 0 to 255 and are scaled to GDK's 0 to 1 range, for example 15 becomes
  // about 0.059. Alpha is passed as it is.
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha};
  webkit_web_view_set_background_color(view, &rgba);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(window, "delete-event", G_CALLBACK(&Impl::onDelete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&Impl::onDestroy), this);
  return {};
}

gboolean Window::Impl::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  // Without a callback, the window closes at once.
  if (!impl->options.onBeforeClose) return FALSE;
  if (impl->askingToClose) return TRUE;  // a second close while the question is open
  impl->askingToClose = true;
  // The callback may run a nested dialog loop. askingToClose makes a second delete-event during
  // that loop keep the window without asking again.
  bool close = impl->options.onBeforeClose(impl->owner);
  impl->askingToClose = false;
  return close ? FALSE : TRUE;  // TRUE keeps the window
}

void Window::Impl::onDestroy(GtkWidget*, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  // Cleared first, so any queued geometry or dialog task sees the window gone and answers its
  // fallback.
  impl->window = nullptr;
  impl->view = nullptr;
  gtk_main_quit();
}

Result<std::string> Window::Impl::showMessage(const app::MessageDialog& dialog) {
  GtkButtonsType buttons = dialog.kind == app::DialogKind::question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK;
  // Modal to the main window. Its run loop still drains the MainQueue, because the idle source may
  // recurse.
  GtkWidget* widget = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             messageType(dialog.kind), buttons, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  GtkResponseType preferred = responseOf(dialog.defaultButton);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), preferred);
  // Focus goes to the preferred button, for example No for the close question, so Enter picks it.
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), preferred)) {
    gtk_widget_grab_focus(button);
  }
  // Blocks in a nested loop until a button is pressed or the dialog is closed; the dialog is
  // destroyed before the label is returned.
  int response = gtk_dialog_run(GTK_DIALOG(widget));
  gtk_widget_destroy(widget);
  return labelOf(response, dialog.kind);
}

Window::Window() : m_impl(std::make_unique<Impl>(*this)) {}

Window::~Window() = default;

Status Window::Run(WindowOptions options) {
  if (m_impl->ran) return Fail("the window has already run");
  m_impl->ran = true;
  if (!gtk_init_check(nullptr, nullptr)) return Fail("cannot open display", ErrorKind::unavailable);
  m_impl->options = std::move(options);
  Status built = m_impl->build();
  if (built) {
    // onStartup runs after the window is built but before it is shown or the page loads.
    if (m_impl->options.onStartup) m_impl->options.onStartup(*this);
    gtk_widget_show_all(GTK_WIDGET(m_impl->window));
    webkit_web_view_load_uri(m_impl->view, std::string(page_bridge::page::kIndexAddress).c_str());
    gtk_main();
  } else if (m_impl->window) {
    gtk_widget_destroy(GTK_WIDGET(m_impl->window));
  }
  // Reached whether or not the build succeeded: closes the queue, drops pending tasks and joins
  // the call threads.
  m_impl->bridge.Stop();
  return built;
}

void Window::RequestClose() {
  // Posted even from the main thread, so the close runs after tasks already queued and goes
  // through delete-event, and with it the before-close question.
  m_impl->queue.Post([impl = m_impl.get()] {
    if (impl->window) gtk_window_close(impl->window);
  });
}

void Window::Emit(std::string_view event, json::Value payload) { m_impl->bridge.Emit(event, std::move(payload)); }

Result<std::string> Window::ShowMessage(const app::MessageDialog& dialog) {
  using Answer = Result<std::string>;
  // The answer when the window is gone or the queue closed before the dialog ran.
  Answer closed = Fail("the window is closed", ErrorKind::unavailable);
  // dialog is captured by reference; Call blocks until the task has run or been dropped, so the
  // reference stays valid.
  return m_impl->onMain([impl = m_impl.get(), &dialog]() -> Answer { return impl->showMessage(dialog); }, closed);
}

bool Window::IsMaximised() {
  return m_impl->onMain([impl = m_impl.get()] { return gtk_window_is_maximized(impl->window) == TRUE; }, false);
}

void Window::Maximise() {
  m_impl->onMainDo([impl = m_impl.get()] { gtk_window_maximize(impl->window); });
}

app::Size Window::GetSize() {
  return m_impl->onMain(
      [impl = m_impl.get()] {
        app::Size size;
        gtk_window_get_size(impl->window, &size.width, &size.height);
        return size;
      },
      app::Size{});
}

void Window::SetSize(app::Size size) {
  m_impl->onMainDo([impl = m_impl.get(), size] { gtk_window_resize(impl->window, size.width, size.height); });
}

app::Position Window::GetPosition() {
  return m_impl->onMain(
      [impl = m_impl.get()] {
        app::Position position;
        gtk_window_get_position(impl->window, &position.x, &position.y);
        return position;
      },
      app::Position{});
}

void Window::SetPosition(app::Position position) {
  m_impl->onMainDo([impl = m_impl.get(), position] { gtk_window_move(impl->window, position.x, position.y); });
}

Status Window::Notify(const app::DesktopNotification& notification) {
  // The notification is captured by value, and Show runs on the main thread, as Notifier requires.
  return m_impl->onMain([impl = m_impl.get(), notification] { return impl->notifier.Show(notification); },
                        Status(Fail("the window is closed", ErrorKind::unavailable)));
}

Status Window::OpenURL(std::string_view address) {
  // address is a view captured as it is; it stays valid because Call waits until the task has run
  // or been dropped.
  return m_impl->onMain([impl = m_impl.get(), address] { return impl->openURL(address); },
                        Status(Fail("the window is closed", ErrorKind::unavailable)));
}

}  // namespace quelbo::shell
