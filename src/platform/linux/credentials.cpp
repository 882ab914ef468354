// Credentials on the Secret Service through libsecret.
//
// Two quirks shape this file. A locked collection answers "not found" (no error) for an
// item it holds, so every call first checks that the default collection exists and is
// unlocked, and asks it to unlock when it is not. And any call may wait for ever on an
// unlock prompt that nobody sees, so every call runs asynchronously on a private main
// context and is cancelled when its deadline passes.
#include "platform/credentials.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <string>

#include "common/text.hpp"

namespace quelbo::platform {
namespace {

using std::chrono::milliseconds;

// A cancelled call still completes through its callback; this is how long we wait for that.
constexpr milliseconds kCancelGrace{1000};
constexpr int kMaxDrainIterations = 100;

template <class T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A list of items as libsecret returns them: the list and a reference to each item.
struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

const SecretSchema kSchema = {"app.quelbo.Credential",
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

std::string messageOf(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

// Filled by the callback of one async call. Shared with the callback, which may come
// after the wait gave up.
struct Completion {
  GObjectPtr<GAsyncResult> result;
};

void onComplete(GObject*, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<Completion>*>(data);
  (*holder)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
  delete holder;
}

gboolean onExpired(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

using StartCall = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// One conversation with the Secret Service on a private main context of the calling
// thread, so that its callbacks run here and nowhere else.
class Session {
 public:
  Session() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
  ~Session() {
    // Objects released by now (proxies, signal subscriptions) finish their clean-up in
    // callbacks on this context; run those before it goes.
    for (int i = 0; i < kMaxDrainIterations && g_main_context_iteration(m_context, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts one async call and waits for its result at most `deadline`; past it the call
  // is cancelled and the step fails with ErrorKind::timeout.
  Result<GObjectPtr<GAsyncResult>> Await(std::string_view step, milliseconds deadline, const StartCall& start) {
    auto completion = std::make_shared<Completion>();
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    start(cancellable.get(), onComplete, new std::shared_ptr<Completion>(completion));
    if (!waitFor(*completion, deadline)) {
      g_cancellable_cancel(cancellable.get());
      // If even the cancelled call never reports back, its small completion record leaks.
      waitFor(*completion, kCancelGrace);
      return Fail(fmt::format("{} timed out after {} ms", step, deadline.count()), ErrorKind::timeout);
    }
    return std::move(completion->result);
  }

 private:
  bool waitFor(const Completion& completion, milliseconds deadline) {
    bool expired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(deadline.count()));
    g_source_set_callback(timer, onExpired, &expired, nullptr);
    g_source_attach(timer, m_context);
    while (!completion.result && !expired) g_main_context_iteration(m_context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return completion.result != nullptr;
  }

  GMainContext* m_context;
};

struct DefaultCollection {
  GObjectPtr<SecretService> service;
  GObjectPtr<SecretCollection> collection;
};

Result<GObjectPtr<SecretService>> openService(Session& session, CredentialDeadlines deadlines) {
  TRY_ASSIGN(auto done, session.Await("connecting to the Secret Service", deadlines.call,
                                      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                            cancellable, callback, data);
                                      }));
  GError* error = nullptr;
  GObjectPtr<SecretService> service(secret_service_open_finish(done.get(), &error));
  GErrorPtr owned(error);
  if (!service) return Fail("cannot reach the Secret Service: " + messageOf(owned), ErrorKind::unavailable);
  return service;
}

Status ensureUnlocked(Session& session, DefaultCollection& store, CredentialDeadlines deadlines) {
  if (!secret_collection_get_locked(store.collection.get())) return {};
  GList objects{store.collection.get(), nullptr, nullptr};
  TRY_ASSIGN(auto done, session.Await("unlocking the default collection", deadlines.unlock,
                                      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_service_unlock(store.service.get(), &objects, cancellable, callback,
                                                              data);
                                      }));
  GError* error = nullptr;
  secret_service_unlock_finish(store.service.get(), done.get(), nullptr, &error);
  GErrorPtr owned(error);
  if (secret_collection_get_locked(store.collection.get())) {
    std::string reason = owned ? ": " + messageOf(owned) : " (the unlock was refused)";
    return Fail("the default collection is locked" + reason, ErrorKind::unavailable);
  }
  return {};
}

// The default collection, present and unlocked, or why it cannot be used.
Result<DefaultCollection> openDefaultCollection(Session& session, CredentialDeadlines deadlines) {
  DefaultCollection store;
  TRY_ASSIGN(store.service, openService(session, deadlines));
  TRY_ASSIGN(auto done, session.Await("finding the default collection", deadlines.call,
                                      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_collection_for_alias(store.service.get(), SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, cancellable, callback,
                                                                    data);
                                      }));
  GError* error = nullptr;
  store.collection.reset(secret_collection_for_alias_finish(done.get(), &error));
  GErrorPtr owned(error);
  if (owned) return Fail("cannot find the default collection: " + messageOf(owned), ErrorKind::unavailable);
  if (!store.collection) return Fail("the Secret Service has no default collection", ErrorKind::unavailable);
  TRY(ensureUnlocked(session, store, deadlines));
  return store;
}

// The items of the unlocked default collection whose target attribute is `target`.
Result<ItemListPtr> findItems(Session& session, const DefaultCollection& store, const std::string& target,
                              SecretSearchFlags flags, CredentialDeadlines deadlines) {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  TRY_ASSIGN(auto done, session.Await("searching the default collection", deadlines.call,
                                      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_collection_search(store.collection.get(), &kSchema, attributes.get(),
                                                                 flags, cancellable, callback, data);
                                      }));
  GError* error = nullptr;
  ItemListPtr items(secret_collection_search_finish(store.collection.get(), done.get(), &error));
  GErrorPtr owned(error);
  if (owned) return Fail("cannot search the default collection: " + messageOf(owned), ErrorKind::unavailable);
  return items;
}

Status replaceSecret(Session& session, SecretItem* item, SecretValue* value, CredentialDeadlines deadlines) {
  TRY_ASSIGN(auto done, session.Await("storing the credential", deadlines.call,
                                      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_item_set_secret(item, value, cancellable, callback, data);
                                      }));
  GError* error = nullptr;
  bool stored = secret_item_set_secret_finish(item, done.get(), &error);
  GErrorPtr owned(error);
  if (!stored) return Fail("cannot store the credential: " + messageOf(owned), ErrorKind::unavailable);
  return {};
}

Status createItem(Session& session, const DefaultCollection& store, const std::string& target, SecretValue* value,
                  CredentialDeadlines deadlines) {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  std::string label = "QUELBO credential " + target;
  TRY_ASSIGN(auto done, session.Await("storing the credential", deadlines.call,
                                      [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
                                        secret_item_create(store.collection.get(), &kSchema, attributes.get(),
                                                           label.c_str(), value, SECRET_ITEM_CREATE_REPLACE,
                                                           cancellable, callback, data);
                                      }));
  GError* error = nullptr;
  GObjectPtr<SecretItem> item(secret_item_create_finish(done.get(), &error));
  GErrorPtr owned(error);
  if (!item) return Fail("cannot store the credential: " + messageOf(owned), ErrorKind::unavailable);
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> ReadCredential(std::string_view target, CredentialDeadlines deadlines) {
  Session session;
  TRY_ASSIGN(auto store, openDefaultCollection(session, deadlines));
  std::string name(target);
  TRY_ASSIGN(auto items, findItems(session, store, name, SECRET_SEARCH_LOAD_SECRETS, deadlines));
  if (!items) return Fail("no credential " + text::Quote(target) + " in the default collection", ErrorKind::notFound);
  SecretValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
  if (!value) return Fail("cannot load the secret of credential " + text::Quote(target), ErrorKind::unavailable);
  gsize length = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(secret_value_get(value.get(), &length));
  return std::vector<uint8_t>(bytes, bytes + length);
}

Status WriteCredential(std::string_view target, std::span<const uint8_t> blob, CredentialDeadlines deadlines) {
  Session session;
  TRY_ASSIGN(auto store, openDefaultCollection(session, deadlines));
  std::string name(target);
  SecretValuePtr value(secret_value_new(reinterpret_cast<const gchar*>(blob.data()), static_cast<gssize>(blob.size()),
                                        "application/octet-stream"));
  TRY_ASSIGN(auto items, findItems(session, store, name, SECRET_SEARCH_NONE, deadlines));
  // Update an existing item in place: a new item would sit beside an old one whose other
  // attributes differ, and a later read could find the old one.
  if (items) return replaceSecret(session, SECRET_ITEM(items->data), value.get(), deadlines);
  return createItem(session, store, name, value.get(), deadlines);
}

}  // namespace quelbo::platform
