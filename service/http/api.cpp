#include "http/api.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <charconv>

#include "auth/signature.hpp"
#include "http/replies.hpp"
#include "platform/log.hpp"
#include "protocol/records.hpp"
#include "storage/devices.hpp"
#include "storage/games.hpp"
#include "storage/players.hpp"
#include "storage/releases.hpp"
#include "validate.hpp"

namespace quelbo::service::http {
namespace {

constexpr size_t kMaxNicknamesPerLookup = 100;
constexpr int64_t kMaxPageSize = 50;
constexpr int64_t kMaxPage = 1'000'000'000;
constexpr std::string_view kDownloadsPrefix = "/downloads/";

// A whole number in plain decimal within [lowest, highest], or nullopt.
std::optional<int64_t> parseBounded(const std::string& text, int64_t lowest, int64_t highest) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

template <class T>
Result<T> decodeBody(const httplib::Request& request) {
  auto decoded = json::Decode<T>(request.body);
  if (!decoded) return FailWrap("invalid request body", std::move(decoded).error(), ErrorKind::invalidInput);
  return decoded;
}

class Api {
 public:
  Api(sql::Database& database, ApiOptions options)
      : m_database(database), m_options(std::move(options)), m_rateLimiter(m_options.rateLimit) {}

  void Dispatch(const httplib::Request& request, httplib::Response& response) {
    std::string_view path = request.path;
    if (!path.starts_with(m_options.basePath)) return ReplyText(response, 404, "not found");
    path.remove_prefix(m_options.basePath.size());
    auto route = [&](std::string_view method, auto&& handle) {
      if (allow(request, response, method)) handle();
    };
    if (path.starts_with(kDownloadsPrefix)) {
      return route("GET", [&] { download(path.substr(kDownloadsPrefix.size()), response); });
    }
    if (path == "/players") return route("POST", [&] { signedCall(&Api::players, Replay::allow, request, response); });
    if (path == "/reviews") return route("POST", [&] { signedCall(&Api::reviews, Replay::refuse, request, response); });
    if (path == "/games") return route("GET", [&] { signedCall(&Api::games, Replay::allow, request, response); });
    if (path == "/update") return route("GET", [&] { update(request, response); });
    if (path == "/health") return route("GET", [&] { ReplyJson(response, R"({"status":"ok"})"); });
    ReplyText(response, 404, "not found");
  }

 private:
  using SignedHandler = Status (Api::*)(int64_t deviceId, const httplib::Request&, httplib::Response&);
  // The client signs whole seconds, so two identical look-ups in one second carry the same
  // signature. Repeating a read changes nothing and is let through; a repeated save is refused.
  enum class Replay { allow, refuse };

  // True when the request uses the path's one method; otherwise answers 405.
  static bool allow(const httplib::Request& request, httplib::Response& response, std::string_view method) {
    if (request.method == method || (method == "GET" && request.method == "HEAD")) return true;
    response.set_header("Allow", std::string(method));
    ReplyText(response, 405, fmt::format("method {} not allowed here; use {}", request.method, method));
    return false;
  }

  // Verifies the signature (401), applies the device's rate limit (429), admits the
  // device (403 when banned, 401 for a refused replay) and only then runs the handler.
  void signedCall(SignedHandler handler, Replay replay, const httplib::Request& request, httplib::Response& response) {
    auth::SignedHeaders headers{header(request, "X-Hardware-ID"), header(request, "X-Public-Key"),
                                header(request, "X-Timestamp"), header(request, "X-Signature")};
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto signedAt = auth::VerifySignature(headers, request.body, now);
    if (!signedAt) return ReplyError(response, signedAt.error());
    if (auto wait = m_rateLimiter.Take(headers.publicKey, auth::RateLimiter::Clock::now())) {
      response.set_header("Retry-After", std::to_string(wait->count()));
      return ReplyText(response, 429, fmt::format("too many requests; try again in {} s", wait->count()));
    }
    std::string requestKey =
        replay == Replay::refuse ? auth::RequestKey(headers.signature, request.method, request.target) : "";
    auto deviceId = storage::Admit(
        m_database, {headers.publicKey, headers.hardwareId, requestKey, *signedAt + auth::kTimestampWindow}, now);
    if (!deviceId) return ReplyError(response, deviceId.error());
    if (auto status = (this->*handler)(*deviceId, request, response); !status) ReplyError(response, status.error());
  }

  static std::string_view header(const httplib::Request& request, const char* name) {
    auto found = request.headers.find(name);  // httplib compares header names without case
    return found == request.headers.end() ? std::string_view() : std::string_view(found->second);
  }

  Status players(int64_t deviceId, const httplib::Request& request, httplib::Response& response) {
    TRY_ASSIGN(auto lookup, decodeBody<protocol::PlayersRequest>(request));
    if (lookup.Nicknames.size() > kMaxNicknamesPerLookup) {
      return Fail(fmt::format("too many nicknames: {} (at most {})", lookup.Nicknames.size(), kMaxNicknamesPerLookup),
                  ErrorKind::invalidInput);
    }
    TRY_ASSIGN(auto players, storage::FindPlayers(m_database, lookup.Nicknames, deviceId));
    ReplyJson(response, json::Encode(players));
    return {};
  }

  Status reviews(int64_t deviceId, const httplib::Request& request, httplib::Response& response) {
    TRY_ASSIGN(auto game, decodeBody<protocol::SaveGameRequest>(request));
    TRY(ValidateSaveGame(game));
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    TRY_ASSIGN(int64_t gameId, storage::SaveGame(m_database, deviceId, game, now));
    ReplyJson(response, json::Encode(protocol::SaveGameReply{gameId}));
    return {};
  }

  Status games(int64_t deviceId, const httplib::Request& request, httplib::Response& response) {
    auto page = parseBounded(request.get_param_value("page"), 1, kMaxPage);
    if (!page) return Fail("page must be a whole number from 1", ErrorKind::invalidInput);
    auto pageSize = parseBounded(request.get_param_value("pageSize"), 1, kMaxPageSize);
    if (!pageSize) return Fail(fmt::format("pageSize must be 1 to {}", kMaxPageSize), ErrorKind::invalidInput);
    TRY_ASSIGN(auto history, storage::ListGames(m_database, deviceId, *page, *pageSize));
    ReplyJson(response, json::Encode(history));
    return {};
  }

  void update(const httplib::Request& request, httplib::Response& response) {
    auto release = storage::LatestRelease(m_database);
    if (!release) return ReplyError(response, release.error());
    if (!*release) return ReplyText(response, 404, "no release published");
    protocol::UpdateInfo info{.LatestVersion = (*release)->version,
                              .DownloadUrl = baseUrl(request) + std::string(kDownloadsPrefix) + (*release)->fileName,
                              .ReleaseNotes = (*release)->notes,
                              .Signature = (*release)->signature};
    ReplyJson(response, json::Encode(info));
  }

  // Where clients reach the base path: the configured address, or this request's host.
  std::string baseUrl(const httplib::Request& request) const {
    if (!m_options.publicUrl.empty()) return m_options.publicUrl;
    std::string host = request.get_header_value("Host");
    if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
                            std::string::npos) {
      host = fmt::format("{}:{}", request.local_addr, request.local_port);
    }
    return fmt::format("{}://{}{}", m_options.tls ? "https" : "http", host, m_options.basePath);
  }

  void download(std::string_view fileName, httplib::Response& response) {
    // Only files of published releases are served, found by name in the database, so
    // the request never names a path of its own.
    auto release = storage::FindRelease(m_database, fileName);
    if (!release) return ReplyError(response, release.error());
    if (!*release) return ReplyText(response, 404, "no such download");
    auto path = m_options.downloadsDir / (*release)->fileName;
    if (!ReplyFile(response, path)) {
      Log("release file {} is missing", path.string());
      ReplyText(response, 404, "no such download");
    }
  }

  sql::Database& m_database;
  const ApiOptions m_options;
  auth::RateLimiter m_rateLimiter;
};

}  // namespace

void InstallApi(httplib::Server& server, sql::Database& database, const ApiOptions& options) {
  auto api = std::make_shared<Api>(database, options);
  auto dispatch = [api](const httplib::Request& request, httplib::Response& response) {
    api->Dispatch(request, response);
  };
  // One dispatcher for every method, so that a known path with the wrong method is
  // told apart (405) from an unknown path (404).
  server.Get(".*", dispatch);
  server.Post(".*", dispatch);
  server.Put(".*", dispatch);
  server.Patch(".*", dispatch);
  server.Delete(".*", dispatch);
  server.Options(".*", dispatch);
}

}  // namespace quelbo::service::http
