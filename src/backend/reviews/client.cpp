/*
 * Signs and sends each request to the review service. sendSigned gets the keys from the key source
 * and appends the path to the base address. It then builds identity headers over the method,
 * target, timestamp and body, and fetches without following redirects. bodyOf then turns the
 * status into the body or an error. call decodes that body as the expected record. The operations
 * build their bodies with json::Encode and drop null answers from per-nickname replies. The base
 * address is the only mutable state, read and written under the mutex.
 */
#include "backend/reviews/client.hpp"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

#include "common/json.hpp"
#include "common/text.hpp"
#include "platform/http.hpp"

namespace quelbo::reviews {
namespace {

// A reply that answers null for the nicknames it has nothing on, without those.
template <class Record>
std::map<std::string, Record> answeredOnly(std::map<std::string, std::optional<Record>>& reply) {
  // Records are moved out of `reply`; a nickname answered null gets no key.
  std::map<std::string, Record> answered;
  for (auto& [nickname, record] : reply) {
    if (record) answered.emplace(nickname, std::move(*record));
  }
  return answered;
}

// The path and query of an address, as they go on the request line: what a signature of
// the whole request covers.
std::string_view requestTarget(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t path = address.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  return path == std::string_view::npos ? std::string_view("/") : address.substr(path);
}

// The identity headers, in this order and spelling, and nothing else of ours. The
// signature covers the method and target too (version 2), so that the service takes it
// for this request only.
Result<std::vector<std::string>> signedHeaders(const security::KeyPair& keys, std::string_view method,
                                               std::string_view address, std::string_view body) {
  // The signature and the X-Timestamp header both use this one string, so the two always match.
  std::string timestamp = std::to_string(std::time(nullptr));
  TRY_ASSIGN(std::string signature,
             security::SignRequest(keys.PrivateKey, method, requestTarget(address), timestamp, body));
  return std::vector<std::string>{"Content-Type: application/json",
                                  "X-Hardware-Id: " + keys.HardwareID,
                                  "X-Public-Key: " + security::ToHex(keys.PublicKey),
                                  "X-Timestamp: " + timestamp,
                                  "X-Signature: " + signature,
                                  "X-Signature-Version: 2"};
}

// A query value with every byte but the unreserved ones (RFC 3986) written as %XX, so
// that the target the service reads is the one the signature covers.
std::string percentEncoded(std::string_view value) {
  std::string out;
  // Each byte is encoded on its own, so "é" in UTF-8 becomes "%C3%A9" and a space becomes "%20".
  // The unsigned char keeps isalnum's argument in range.
  for (unsigned char c : value) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

Result<std::string> bodyOf(platform::http::Answer answer) {
  // 403 is tested before the 2xx range, so a ban has its own error kind.
  if (answer.status == 403) return Fail("Hardware ID banned", ErrorKind::banned);
  if (answer.status >= 200 && answer.status <= 299) return std::move(answer.body);
  return Fail(fmt::format("api error: {} - {}", answer.status, answer.body));
}

}  // namespace

// A blank `baseAddress` leaves the base address empty.
Client::Client(std::string_view baseAddress, KeySource keys) : m_keys(std::move(keys)) { SetBaseAddress(baseAddress); }

void Client::SetBaseAddress(std::string_view address) {
  std::string_view trimmed = text::TrimSpace(address);
  // Blank text returns before taking the lock, so the previous address stays.
  if (trimmed.empty()) return;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::lock_guard lock(m_mutex);
  m_baseAddress = trimmed;
}

std::string Client::BaseAddress() const {
  std::lock_guard lock(m_mutex);
  return m_baseAddress;
}

Status Client::PrepareKeys() const {
  // The key source's error is returned unchanged; the keys themselves are dropped.
  TRY(m_keys());
  return {};
}

Result<std::string> Client::sendSigned(std::string_view method, const std::string& path, std::string_view body) const {
  // The keys are asked for again on every request.
  auto keys = m_keys();
  if (!keys) return FailWrap("failed to get security keys", keys.error());
  // BaseAddress copies under the lock, so a concurrent SetBaseAddress gives either the old address
  // or the new one, never a mix.
  std::string address = BaseAddress() + path;
  // The signature covers the whole target, query included, so the path must already be encoded as
  // it will be sent.
  TRY_ASSIGN(std::vector<std::string> headers, signedHeaders(*keys, method, address, body));
  platform::http::Request request{
      .method = std::string(method),
      .address = std::move(address),
      .headers = std::move(headers),
      .body = std::string(body),
      .limits = {.connectTimeout = kRequestTimeout, .totalTimeout = kRequestTimeout},
      // The signed headers and body go to the service's address or nowhere.
      .redirects = platform::http::Redirects::refuse,
  };
  // A transport failure returns here, before any status is read.
  TRY_ASSIGN(platform::http::Answer answer, platform::http::Fetch(request));
  return bodyOf(std::move(answer));
}

template <class T>
Result<T> Client::call(std::string_view method, const std::string& path, std::string_view body) const {
  TRY_ASSIGN(std::string reply, sendSigned(method, path, body));
  auto value = json::Decode<T>(reply);
  // The error names the method and path, so a decode failure can be traced to its request.
  if (!value) return FailWrap(fmt::format("failed to decode reply of {} {}", method, path), value.error());
  return value;
}

Result<std::map<std::string, protocol::PlayerInfo>>
Client::LookUpPlayers(const std::vector<std::string>& nicknames) const {
  using protocol::PlayersReply;
  TRY_ASSIGN(PlayersReply reply,
             call<PlayersReply>("POST", "/players", json::Encode(protocol::PlayersRequest{nicknames})));
  return answeredOnly(reply);
}

Result<protocol::PlayerInfo> Client::LookUpPlayer(const std::string& nickname) const {
  TRY_ASSIGN(auto players, LookUpPlayers({nickname}));
  // A record is found only under exactly this spelling. If the service answers under another
  // spelling, a blank record with the asked nickname is returned.
  if (auto found = players.find(nickname); found != players.end()) return std::move(found->second);
  return protocol::PlayerInfo{.Nickname = nickname};
}

Result<int64_t> Client::SaveMatch(std::vector<std::string> survivors, std::string killer, std::string myNickname,
                                  std::vector<protocol::ReviewReq> reviews) const {
  protocol::SaveGameRequest request{
      .Survivors = std::move(survivors), .Killer = std::move(killer), .MyNickname = std::move(myNickname)};
  // An empty list leaves Reviews unset.
  if (!reviews.empty()) request.Reviews = std::move(reviews);
  TRY_ASSIGN(auto reply, call<protocol::SaveGameReply>("POST", "/reviews", json::Encode(request)));
  return reply.GameID;
}

Result<std::map<std::string, protocol::MetBefore>> Client::MetBefore(const std::vector<std::string>& nicknames) const {
  using protocol::MetBeforeReply;
  TRY_ASSIGN(MetBeforeReply reply,
             call<MetBeforeReply>("POST", "/players/met", json::Encode(protocol::PlayersRequest{nicknames})));
  return answeredOnly(reply);
}

Result<protocol::HistoryResponse> Client::MatchHistory(int64_t page, int64_t pageSize,
                                                       std::string_view nickname) const {
  // The page numbers are decimal digits, so only the nickname needs percent-encoding.
  std::string path = fmt::format("/games?page={}&pageSize={}", page, pageSize);
  // An empty nickname adds no filter.
  if (!nickname.empty()) path += "&nickname=" + percentEncoded(nickname);
  // The empty body means the GET request carries no body.
  return call<protocol::HistoryResponse>("GET", path, "");
}

}  // namespace quelbo::reviews
