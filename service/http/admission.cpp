/*
 * Gate in front of signed API requests. Admit verifies the signature and spends a per-device token
 * keyed by public key. It then looks up the device's standing, and for a device without an id also
 * spends per-address and overall new-device tokens before recording the device. Each refusal
 * writes the reply into response and returns nullopt. On Postgres the buckets are shared through
 * the database; otherwise they live in this process.
 */
#include "http/admission.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "auth/signature.hpp"
#include "common/text.hpp"
#include "http/replies.hpp"
#include "storage/buckets.hpp"

namespace quelbo::service::http {
namespace {

// Only the Postgres dialect gets shared buckets; every other dialect keeps them in this process.
std::unique_ptr<auth::RateLimiter> makeLimiter(sql::Database& database, std::string kind, auth::RateLimit limit) {
  if (database.dialect() == sql::Dialect::postgres) return storage::SharedRateLimiter(database, std::move(kind), limit);
  return std::make_unique<auth::MemoryRateLimiter>(limit);
}

std::string_view header(const httplib::Request& request, const char* name) {
  auto found = request.headers.find(name);  // httplib compares header names without case
  return found == request.headers.end() ? std::string_view() : std::string_view(found->second);
}

std::nullopt_t refuse(httplib::Response& response, const Error& error) {
  ReplyError(response, error);
  return std::nullopt;
}

}  // namespace

Admission::Admission(sql::Database& database, const AdmissionOptions& options)
    : m_database(database), m_options(options), m_perDevice(makeLimiter(database, "device", options.perDevice)),
      m_newPerAddress(makeLimiter(database, "new-device-address", options.newDevicesPerAddress)),
      m_newOverall(makeLimiter(database, "new-device-all", options.newDevicesOverall)) {}

std::optional<Admitted> Admission::Admit(const httplib::Request& request, httplib::Response& response) {
  auth::SignedHeaders headers{header(request, "X-Hardware-ID"), header(request, "X-Public-Key"),
                              header(request, "X-Timestamp"), header(request, "X-Signature"),
                              header(request, "X-Signature-Version")};
  // Truncated to whole seconds to match the sys_seconds that VerifySignature compares against.
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto signedAt = auth::VerifySignature(headers, {request.method, request.target, request.body}, now,
                                        m_options.oldestSignatureVersion);
  if (!signedAt) return refuse(response, signedAt.error());
  // The per-device limit runs only after the signature verifies, so the key it counts against is
  // one the sender has signed with. It also runs before any database lookup.
  if (!withinLimit(*m_perDevice, headers.publicKey, "too many requests", response)) return std::nullopt;
  storage::Identity identity{headers.publicKey, headers.hardwareId};
  auto standing = storage::CheckStanding(m_database, identity);
  if (!standing) return refuse(response, standing.error());
  // New-device limits apply only when the standing carries no device id yet.
  if (!standing->id) {
    std::string address = ClientAddress(request, m_options.trustedProxies);
    // Short-circuit: the overall bucket is spent only if the per-address bucket let the request
    // through.
    if (!withinLimit(*m_newPerAddress, address, "too many new devices from this address", response) ||
        !withinLimit(*m_newOverall, "all", "too many new devices", response)) {
      return std::nullopt;
    }
  }
  auto deviceId = storage::RecordDevice(m_database, identity, *standing, now);
  if (!deviceId) return refuse(response, deviceId.error());
  // The signature is returned with the time it stops mattering, its timestamp plus
  // kTimestampWindow.
  return Admitted{*deviceId, {headers.signature, *signedAt + auth::kTimestampWindow}};
}

bool Admission::withinLimit(auth::RateLimiter& limiter, std::string_view key, std::string_view what,
                            httplib::Response& response) {
  // A limiter error, such as unreachable shared buckets, refuses the request with that error
  // instead of letting it through.
  auto wait = limiter.Take(key);
  if (!wait) {
    ReplyError(response, wait.error());
    return false;
  }
  if (!*wait) return true;
  // Retry-After carries whole seconds, at least 1 as WaitForToken guarantees.
  response.set_header("Retry-After", std::to_string((*wait)->count()));
  ReplyText(response, 429, fmt::format("{}; try again in {} s", what, (*wait)->count()));
  return false;
}

std::string ClientAddress(const httplib::Request& request, const std::vector<std::string>& trustedProxies) {
  // X-Forwarded-For is read only when the direct peer is one of the listed proxies.
  if (std::find(trustedProxies.begin(), trustedProxies.end(), request.remote_addr) == trustedProxies.end()) {
    return request.remote_addr;
  }
  // A proxy appends the address it saw, so the last entry is the one it vouches for.
  auto [first, last] = request.headers.equal_range("X-Forwarded-For");
  if (first == last) return request.remote_addr;
  std::string_view forwarded = std::prev(last)->second;
  std::string_view client = text::TrimSpace(forwarded.substr(forwarded.rfind(',') + 1));
  return client.empty() ? request.remote_addr : std::string(client);
}

}  // namespace quelbo::service::http
