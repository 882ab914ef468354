// Admission of signed requests: the signature, the rate limits and the bans, in the
// order that keeps refused requests cheap. With PostgreSQL the limits are kept in the
// database, so that every instance on it counts against the same buckets; with SQLite
// (one instance) they are kept in memory.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/ratelimit.hpp"
#include "storage/devices.hpp"
#include "storage/sql.hpp"

namespace quelbo::service::http {

struct AdmissionOptions {
  auth::RateLimit perDevice;  // every signed request, per device key
  // The first requests of keys never seen before, per client address and in all: a
  // client cannot escape the per-device limit by signing with a fresh key each time.
  auth::RateLimit newDevicesPerAddress{.perSecond = 20.0 / 3600, .burst = 20};
  auth::RateLimit newDevicesOverall{.perSecond = 1, .burst = 3600};
  // Addresses of proxies in front of the service: for their requests the client's
  // address is the last one their X-Forwarded-For header names.
  std::vector<std::string> trustedProxies;
  int oldestSignatureVersion = 1;  // X-Signature-Version accepted from this one on
};

struct Admitted {
  int64_t deviceId = 0;
  storage::UsedSignature signature;  // what a save remembers to refuse its replay
};

class Admission {
 public:
  // The database must outlive the admission.
  Admission(sql::Database& database, const AdmissionOptions& options);

  // Verifies the signature (401), applies the device's limit (429), checks the bans
  // (403), applies the new-device limits to a key never seen (429) and records the
  // device. On refusal the response holds the answer and nullopt is returned. Any thread.
  std::optional<Admitted> Admit(const httplib::Request& request, httplib::Response& response);

 private:
  bool withinLimit(auth::RateLimiter& limiter, std::string_view key, std::string_view what,
                   httplib::Response& response);

  sql::Database& m_database;
  const AdmissionOptions m_options;
  std::unique_ptr<auth::RateLimiter> m_perDevice;
  std::unique_ptr<auth::RateLimiter> m_newPerAddress;
  std::unique_ptr<auth::RateLimiter> m_newOverall;
};

// The address of the client that sent the request: the peer's address, or the last
// address in X-Forwarded-For when the peer is a trusted proxy.
std::string ClientAddress(const httplib::Request& request, const std::vector<std::string>& trustedProxies);

}  // namespace quelbo::service::http
