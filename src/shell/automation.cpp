/*
 * Lets automation sessions drive the single page view. The context's "automation-started" handler
 * names the application to each session and makes its "create-web-view" return that same view.
 */
#include "shell/automation.hpp"

namespace quelbo::shell {
namespace {

// Every request for a browsing context gets the one existing view; none is ever created.
WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName.data());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Tied to the view: a session outliving the window gets no dangling view.
  g_signal_connect_object(session, "create-web-view", G_CALLBACK(onCreateWebView), view, GConnectFlags(0));
}

}  // namespace

void AllowAutomation(WebKitWebView* view) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Connected with the view as its object, so the handler is disconnected once the view is
  // destroyed.
  g_signal_connect_object(context, "automation-started", G_CALLBACK(onAutomationStarted), view, GConnectFlags(0));
}

}  // namespace quelbo::shell
