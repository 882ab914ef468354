// The client of the review service: signed requests to the service's base address and
// the operations QUELBO uses (player look-ups, saving a match, the match history).
//
// Every operation is one request signed with the device keys. Its errors: "failed to get
// security keys: %w"; the transport's failure naming method and address
// (ErrorKind::timeout after kRequestTimeout, ErrorKind::unavailable when the service
// cannot be reached; "... answer is larger than N bytes" past the transport's default
// limit; "... redirected to ..., which this request does not follow" for any redirect,
// which would carry the signed headers and body elsewhere); a 403 answer as
// ErrorKind::banned "Hardware ID banned"; any other status but 2xx as
// "api error: <status> - <body>"; a reply that does not decode as expected as
// "failed to decode reply of <method> <path>: ...". A client may be used from several
// threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "backend/security/keys.hpp"
#include "common/error.hpp"
#include "protocol/records.hpp"

namespace quelbo::reviews {

// Overall limit of one request: connecting and reading the whole body.
inline constexpr std::chrono::seconds kRequestTimeout{10};

// Gives the device keys that requests are signed with; asked before every request.
using KeySource = std::function<Result<security::KeyPair>()>;

class Client {
 public:
  // A client of the service at `baseAddress` (taken as SetBaseAddress takes it) that signs
  // with the keys from `keys`: the process's device keys unless a caller gives others.
  explicit Client(std::string_view baseAddress, KeySource keys = &security::GetOrGenerateKeys);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sets the base address that request paths are appended to: white space trimmed at both
  // ends, every trailing "/" removed. Blank text leaves the address as it was.
  void SetBaseAddress(std::string_view address);
  std::string BaseAddress() const;

  // Asks for the device keys now, so that a slow or failing key store shows at start-up
  // rather than in the first request; returns the key source's error.
  Status PrepareKeys() const;

  // Looks the nicknames up in one request. The map's keys are spelled as the service
  // answered; a nickname it has no record for is absent.
  Result<std::map<std::string, protocol::PlayerInfo>> LookUpPlayers(const std::vector<std::string>& nicknames) const;

  // Looks one nickname up. A nickname without a record under exactly that spelling gives
  // a blank record: the nickname, averages 0, both review lists empty.
  Result<protocol::PlayerInfo> LookUpPlayer(const std::string& nickname) const;

  // Saves a match with its reviews and returns the service's identifier for it. No
  // reviews are sent as "reviews": null.
  Result<int64_t> SaveMatch(std::vector<std::string> survivors, std::string killer, std::string myNickname,
                            std::vector<protocol::ReviewReq> reviews) const;

  // For each nickname this device played with, how often, when last, and the device's
  // own newest review of the player; a nickname never met is absent. One request.
  Result<std::map<std::string, protocol::MetBefore>> MetBefore(const std::vector<std::string>& nicknames) const;

  // One page (counted from 1) of the matches saved from this device, with their total;
  // with a nickname, only the matches with a player whose nickname contains it (any case).
  Result<protocol::HistoryResponse> MatchHistory(int64_t page, int64_t pageSize, std::string_view nickname = {}) const;

 private:
  // One signed request to base address + `path` (query included); the whole body of a
  // 2xx answer. An empty body is sent as no body at all.
  Result<std::string> sendSigned(std::string_view method, const std::string& path, std::string_view body) const;
  // One request whose whole reply must decode as T.
  template <class T>
  Result<T> call(std::string_view method, const std::string& path, std::string_view body) const;

  KeySource m_keys;
  mutable std::mutex m_mutex;  // guards m_baseAddress
  std::string m_baseAddress;
};

}  // namespace quelbo::reviews
