/*
 * Builds the WebKit view with a web context and user content manager of its own. One heap
 * ViewState, holding the embedded files and the caller's hooks, is passed to every handler. The
 * URI scheme callback serves files from it, the script-message handler forwards request texts,
 * decide-policy keeps navigation on the page, and load-changed reports loading. The state is freed
 * with the view through its object data.
 */
#include "shell/page_view.hpp"

#include <memory>

#include "page_bridge/page.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"
#ifdef QUELBO_AUTOMATION
#include "shell/automation.hpp"
#endif

namespace quelbo::shell {
namespace {

// Must match the detail of the "script-message-received::quelbo" signal connected below.
constexpr const char* kChannel = "quelbo";  // window.webkit.messageHandlers.quelbo

// Everything the view's signal handlers need; lives as long as the view.
struct ViewState {
  std::span<const embedded::File> files;
  PageViewHooks hooks;
};

template <class T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref<T>>;

void serveFile(WebKitURISchemeRequest* request, gpointer data) {
  const auto* state = static_cast<const ViewState*>(data);
  // Only paths that FileName accepts are looked up. Any other path, like a missing file, finishes
  // with G_IO_ERROR_NOT_FOUND.
  auto name = page_bridge::page::FileName(webkit_uri_scheme_request_get_path(request));
  auto bytes = name ? embedded::Find(state->files, *name) : std::nullopt;
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file %s",
                                webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The embedded bytes live as long as the program: the stream need not copy them.
  Ref<GInputStream> stream(
      g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr));
  Ref<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  std::string type(page_bridge::page::MimeType(*name));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // With headers of its own the response takes its type from them, not from the above.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(page_bridge::page::ContentSecurityPolicy()).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only string messages are passed on; objects or numbers the page posts are logged and dropped.
  if (!jsc_value_is_string(value)) {
    Log("Page bridge: ignored a request that is not text");
    return;
  }
  // jsc_value_to_string returns a newly allocated copy that is freed once the hook returns, so
  // onRequest must not keep the view it is given.
  char* text = jsc_value_to_string(value);
  state->hooks.onRequest(text);
  g_free(text);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  // Responses are left to WebKit's default handling; only navigation and new-window decisions are
  // checked.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* state = static_cast<ViewState*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string_view address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a navigation to the page's own address goes ahead; a new-window request, even for the
  // page, is ignored below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && page_bridge::page::IsPageAddress(address)) return FALSE;
  // The view never leaves the page. A followed link opens in the browser; a script
  // that sets its own location is dropped. (The user-gesture flag cannot tell them
  // apart: WebKit counts every script the shell evaluates, answers included, as one.)
  webkit_policy_decision_ignore(decision);
  bool followedLink = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // Only link clicks to addresses that CheckBrowserAddress accepts reach onExternal; a rejected
  // address is dropped without a message.
  if (followedLink && platform::CheckBrowserAddress(address)) state->hooks.onExternal(address);
  return TRUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  const char* uri = webkit_web_view_get_uri(view);  // null before content has begun loading
  bool onPage = uri != nullptr && page_bridge::page::IsPageAddress(uri);
  // STARTED always reports false, so scripts stop being delivered. COMMITTED reports true only
  // when the committed URI is a page address.
  if (event == WEBKIT_LOAD_STARTED) state->hooks.onLoading(false);
  if (event == WEBKIT_LOAD_COMMITTED) state->hooks.onLoading(onPage);
  if (event == WEBKIT_LOAD_FINISHED && onPage) state->hooks.onLoaded();
}

#ifdef NDEBUG
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no reload, back or inspect entries in a release build
}
#endif

void configure(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Scripts cannot open windows on their own.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // Debug builds keep the inspector and copy the page's console messages to standard output.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
}

}  // namespace

Result<WebKitWebView*> CreatePageView(std::span<const embedded::File> files, const std::string& pageScript,
                                      PageViewHooks hooks, bool automated) {
#ifndef QUELBO_AUTOMATION
  automated = false;  // a build without automation can never be driven
#endif
  // Checked before anything is allocated, so this failure needs no cleanup.
  if (!embedded::Find(files, "index.html")) return Fail("the embedded page has no index.html");
  // Owned by hand until the view exists: the failure path below deletes it, and after that the
  // view's object data does.
  auto* state = new ViewState{files, std::move(hooks)};

  // A fresh context for this view, so the scheme registration and its security flags apply to this
  // view only.
  Ref<WebKitWebContext> context(webkit_web_context_new());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, page_bridge::page::kScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_bridge::page::kScheme.data());
  // Served by serveFile with the shared state; the null destroy notify leaves freeing the state to
  // the view.
  webkit_web_context_register_uri_scheme(context.get(), page_bridge::page::kScheme.data(), serveFile, state, nullptr);

  Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Registration can fail, for example when the channel name is already registered on this
  // manager.
  if (!webkit_user_content_manager_register_script_message_handler(content.get(), kChannel)) {
    delete state;
    return Fail("cannot register the page bridge's message channel");
  }
  g_signal_connect(content.get(), "script-message-received::quelbo", G_CALLBACK(onScriptMessage), state);
  // Injected into the top frame only, before any of the page's own scripts run, on every load.
  WebKitUserScript* script = webkit_user_script_new(pageScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  // Automation is set as a construct-time property here rather than afterwards, and
  // AllowAutomation requires it.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                   content.get(), "is-controlled-by-automation", gboolean(automated), nullptr));
#ifdef QUELBO_AUTOMATION
  if (automated) AllowAutomation(view);
#endif
  // From here on, the state is freed together with the view.
  g_object_set_data_full(G_OBJECT(view), "quelbo-page-state", state,
                         [](gpointer data) { delete static_cast<ViewState*>(data); });
  configure(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), state);
  return view;
}

}  // namespace quelbo::shell
