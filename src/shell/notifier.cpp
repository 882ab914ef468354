/*
 * Sends desktop notifications through a GApplication. It is created and registered lazily on the
 * first Show and then kept in Impl for every later call.
 */
#include "shell/notifier.hpp"

#include <gio/gio.h>

namespace quelbo::shell {
namespace {

constexpr const char* kApplicationId = "app.quelbo.Quelbo";
constexpr const char* kNotificationId = "flagged-player";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ApplicationPtr = std::unique_ptr<GApplication, ObjectUnref>;
using NotificationPtr = std::unique_ptr<GNotification, ObjectUnref>;

}  // namespace

struct Notifier::Impl {
  ApplicationPtr application;

  // A failed registration keeps no application, so the next Show tries to register again.
  Status registered() {
    if (application) return {};
    // NON_UNIQUE: registering never finds, or forwards to, another running instance with the same
    // id.
    ApplicationPtr created(g_application_new(kApplicationId, G_APPLICATION_NON_UNIQUE));
    GError* error = nullptr;
    if (!g_application_register(created.get(), nullptr, &error)) {
      std::string message =
          "cannot reach the desktop's notification service: " + std::string(error ? error->message : "unknown error");
      g_clear_error(&error);
      // Reported as unavailable, with GLib's message when it gave one.
      return Fail(std::move(message), ErrorKind::unavailable);
    }
    application = std::move(created);
    return {};
  }
};

Notifier::Notifier() : m_impl(std::make_unique<Impl>()) {}
Notifier::~Notifier() = default;

Status Notifier::Show(const app::DesktopNotification& notification) {
  TRY(m_impl->registered());
  NotificationPtr shown(g_notification_new(notification.title.c_str()));
  g_notification_set_body(shown.get(), notification.body.c_str());
  g_notification_set_priority(shown.get(), G_NOTIFICATION_PRIORITY_HIGH);
  // One id: a newer alert replaces an older one instead of piling up.
  g_application_send_notification(m_impl->application.get(), kNotificationId, shown.get());
  return {};
}

}  // namespace quelbo::shell
