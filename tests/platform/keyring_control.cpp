/*
 * Controls the Secret Service daemon from the test side in two ways. libsecret locks the default
 * collection and clears credentials. Raw synchronous D-Bus calls unlock with the master password
 * and ask the bus which process owns the service name. Each helper reports problems to gtest with
 * ADD_FAILURE or ASSERT instead of returning them, so gtest decides whether the test goes on.
 */
#include "platform/keyring_control.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace quelbo::testing {
namespace {

// Applies to every raw D-Bus call, so a frozen or missing daemon becomes a test failure after 5
// seconds instead of a hang.
constexpr int kCallTimeoutMs = 5000;

GDBusConnection* sessionBus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) ADD_FAILURE() << "no session bus: " << error->message;
  return bus;
}

// Returns the reply, which the caller owns, or nullptr after recording a failure. `arguments` is a
// newly built variant handed straight to the call.
GVariant* call(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

// Packs the text as a D-Bus byte array ("ay") with an element size of 1.
GVariant* bytes(const std::string& text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

}  // namespace

void LockDefaultCollection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  // A one-element GList on the stack holds only the default collection. The expected return of 1
  // is the number of objects locked.
  GList objects{collection, nullptr, nullptr};
  EXPECT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1);
  g_object_unref(collection);
  g_object_unref(service);
}

void UnlockDefaultCollection() {
  GDBusConnection* bus = sessionBus();
  ASSERT_NE(bus, nullptr);
  const char* secrets = "org.freedesktop.secrets";
  const char* root = "/org/freedesktop/secrets";
  // A "plain" session sends the secret unencrypted, so the session's parameters and the secret's
  // own parameters can both be empty.
  GVariant* session = call(bus, secrets, root, "org.freedesktop.Secret.Service", "OpenSession",
                           g_variant_new("(sv)", "plain", g_variant_new_string("")));
  GVariant* alias =
      call(bus, secrets, root, "org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"));
  ASSERT_TRUE(session && alias);
  const char* sessionPath = nullptr;
  const char* collectionPath = nullptr;
  // The "&o" formats borrow strings from inside the replies, so session and alias are released
  // only after the unlock call that uses them.
  g_variant_get(session, "(v&o)", nullptr, &sessionPath);
  g_variant_get(alias, "(&o)", &collectionPath);
  // If the password variable is unset, an empty password is sent.
  const char* password = std::getenv("QUELBO_TEST_KEYRING_PASSWORD");
  GVariant* done =
      call(bus, secrets, root, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
           g_variant_new("(o(o@ay@ays))", collectionPath, sessionPath, bytes(""), bytes(password ? password : ""),
                         "text/plain"));
  if (done) g_variant_unref(done);
  g_variant_unref(alias);
  g_variant_unref(session);
  g_object_unref(bus);
}

void DeleteCredential(const char* target) {
  // SECRET_SCHEMA_DONT_MATCH_NAME makes items match on the target attribute alone, whatever schema
  // name they were stored under. The nullptr entry ends the attribute list.
  static const SecretSchema schema = {
      "app.quelbo.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  GError* error = nullptr;
  // The attributes are passed as name/value pairs ended by nullptr.
  secret_password_clear_sync(&schema, nullptr, &error, "target", target, nullptr);
  if (error) {
    ADD_FAILURE() << "cannot delete " << target << ": " << error->message;
    g_error_free(error);
  }
}

pid_t SecretServicePid() {
  GDBusConnection* bus = sessionBus();
  // A return of 0 means no owner was found, whether getting the bus or making the call failed.
  if (!bus) return 0;
  GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"));
  guint32 pid = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return static_cast<pid_t>(pid);
}

}  // namespace quelbo::testing
