/*
 * Builds the service's HTTP routes. InstallApi registers one dispatcher for every method, and
 * Api::Dispatch matches the raw request path against the base path and then against each route.
 * Signed routes pass through Admission::Admit before their handler runs. A handler's failed Status
 * is turned into a reply by ReplyError. Handlers validate query parameters or decode the body,
 * call storage with the admitted device id, and answer with JSON, while update and downloads are
 * unsigned and read release records from the database.
 */
#include "http/api.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <charconv>

#include "http/replies.hpp"
#include "nickname.hpp"
#include "platform/log.hpp"
#include "protocol/records.hpp"
#include "requests.hpp"
#include "storage/games.hpp"
#include "storage/players.hpp"
#include "storage/releases.hpp"

namespace quelbo::service::http {
namespace {

constexpr int64_t kMaxPageSize = 50;
// The largest page number accepted, so that a page number times a page size stays far below the
// range of int64_t.
constexpr int64_t kMaxPage = 1'000'000'000;
constexpr std::string_view kDownloadsPrefix = "/downloads/";

// A whole number in plain decimal within [lowest, highest], or nullopt.
std::optional<int64_t> parseBounded(const std::string& text, int64_t lowest, int64_t highest) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that from_chars consumes. For example, "12abc" stops at 'a' and
  // is refused, "" is refused, "-3" parses but falls below a lowest of 1, and a number too big for
  // int64_t sets an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// A validated page: number is at least 1, and size is from 1 to kMaxPageSize.
struct Page {
  int64_t number;
  int64_t size;
};

// "page" from 1 and "pageSize" from 1 to kMaxPageSize from the query.
Result<Page> pageOf(const httplib::Request& request) {
  // A missing parameter reads as "" and is refused, so both page and pageSize are required.
  auto page = parseBounded(request.get_param_value("page"), 1, kMaxPage);
  if (!page) return Fail("page must be a whole number from 1", ErrorKind::invalidInput);
  auto pageSize = parseBounded(request.get_param_value("pageSize"), 1, kMaxPageSize);
  if (!pageSize) return Fail(fmt::format("pageSize must be 1 to {}", kMaxPageSize), ErrorKind::invalidInput);
  return Page{*page, *pageSize};
}

// The path as it came on the request line: never percent-decoded, without the query.
std::string_view rawPath(const httplib::Request& request) {
  std::string_view target = request.target;
  // With no '?', find gives npos and substr keeps the whole target. For example,
  // "/api/games?page=2" gives "/api/games".
  return target.substr(0, target.find('?'));
}

class Api {
 public:
  // m_options is declared before m_admission, so it is initialized first and the admission is
  // built from the stored copy. Reordering those members would hand the admission options that are
  // not yet constructed.
  Api(sql::Database& database, ApiOptions options)
      : m_database(database), m_options(std::move(options)), m_admission(database, m_options.admission) {}

  void Dispatch(const httplib::Request& request, httplib::Response& response) {
    std::string_view path = rawPath(request);
    // An empty base path matches every path. This is a plain prefix test, so with "/api" the path
    // "/apix/players" passes here, leaves "x/players", matches no route and gets 404.
    if (!path.starts_with(m_options.basePath)) return ReplyText(response, 404, "not found");
    path.remove_prefix(m_options.basePath.size());
    auto route = [&](std::string_view method, auto&& handle) {
      if (allow(request, response, method)) handle();
    };
    // Takes a member-function pointer, so every signed handler shares one admission step in
    // signedCall.
    auto signedRoute = [&](std::string_view method, SignedHandler handler) {
      route(method, [&] { signedCall(handler, request, response); });
    };
    if (path.starts_with(kDownloadsPrefix)) {
      // The rest of the path is taken as the file name, undecoded. For example,
      // "/downloads/app.zip" gives "app.zip".
      return route("GET", [&] { download(path.substr(kDownloadsPrefix.size()), response); });
    }
    if (path == "/players") return signedRoute("POST", &Api::players);
    if (path == "/players/reviews") return signedRoute("GET", &Api::playerReviews);
    if (path == "/players/met") return signedRoute("POST", &Api::metBefore);
    if (path == "/reviews") return signedRoute("POST", &Api::reviews);
    if (path == "/games") return signedRoute("GET", &Api::games);
    if (path == "/update") return route("GET", [&] { update(request, response); });
    if (path == "/health") return route("GET", [&] { ReplyJson(response, R"({"status":"ok"})"); });
    ReplyText(response, 404, "not found");
  }

 private:
  using SignedHandler = Status (Api::*)(const Admitted&, const httplib::Request&, httplib::Response&);

  // True when the request uses the path's one method; otherwise answers 405.
  static bool allow(const httplib::Request& request, httplib::Response& response, std::string_view method) {
    // A GET route also accepts HEAD. The Allow header is set only on refusal.
    if (request.method == method || (method == "GET" && request.method == "HEAD")) return true;
    response.set_header("Allow", std::string(method));
    ReplyText(response, 405, fmt::format("method {} not allowed here; use {}", request.method, method));
    return false;
  }

  void signedCall(SignedHandler handler, const httplib::Request& request, httplib::Response& response) {
    auto admitted = m_admission.Admit(request, response);
    // On refusal Admit has already written the answer, so the response must be left as it is.
    if (!admitted) return;
    // Only a failed Status is answered here. A successful handler has already written its own JSON
    // reply.
    if (auto status = (this->*handler)(*admitted, request, response); !status) ReplyError(response, status.error());
  }

  Status players(const Admitted& caller, const httplib::Request& request, httplib::Response& response) {
    // A body that does not decode, or a failed lookup, ends the handler with its error, which
    // signedCall turns into the reply.
    TRY_ASSIGN(auto lookup, DecodeLookup(request.body));
    TRY_ASSIGN(auto players, storage::FindPlayers(m_database, lookup.Nicknames, caller.deviceId));
    ReplyJson(response, json::Encode(players));
    return {};
  }

  // Only the calling device's own matches and reviews: another device never sees them.
  Status metBefore(const Admitted& caller, const httplib::Request& request, httplib::Response& response) {
    TRY_ASSIGN(auto lookup, DecodeLookup(request.body));
    TRY_ASSIGN(auto met, storage::FindMetBefore(m_database, caller.deviceId, lookup.Nicknames));
    ReplyJson(response, json::Encode(met));
    return {};
  }

  Status playerReviews(const Admitted& caller, const httplib::Request& request, httplib::Response& response) {
    std::string nickname = request.get_param_value("nickname");
    // The nickname is required here, unlike the optional filter of games.
    if (nickname.empty()) return Fail("nickname is required", ErrorKind::invalidInput);
    std::string role = request.get_param_value("role");
    // The role is compared exactly, so "Killer" is refused.
    if (role != "survivor" && role != "killer") {
      return Fail("role must be \"survivor\" or \"killer\"", ErrorKind::invalidInput);
    }
    TRY_ASSIGN(Page page, pageOf(request));
    TRY_ASSIGN(auto reviews,
               storage::ListPlayerReviews(m_database, nickname, role, page.number, page.size, caller.deviceId));
    ReplyJson(response, json::Encode(reviews));
    return {};
  }

  Status reviews(const Admitted& caller, const httplib::Request& request, httplib::Response& response) {
    TRY_ASSIGN(auto game, DecodeSaveGame(request.body));
    // The clock is truncated to whole microseconds before it is given to storage.
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    // The admitted signature is passed along so the save can record it and refuse a replay of the
    // same request.
    TRY_ASSIGN(int64_t gameId, storage::SaveGame(m_database, caller.deviceId, game, now, caller.signature));
    ReplyJson(response, json::Encode(protocol::SaveGameReply{gameId}));
    return {};
  }

  Status games(const Admitted& caller, const httplib::Request& request, httplib::Response& response) {
    TRY_ASSIGN(Page page, pageOf(request));
    // An optional filter: the matches with a player whose nickname contains this text.
    std::string nickname = request.get_param_value("nickname");
    // The limit counts bytes, not characters. An empty value passes and is handed to storage as
    // the filter.
    if (nickname.size() > kMaxNicknameBytes) {
      return Fail(fmt::format("nickname must be at most {} bytes", kMaxNicknameBytes), ErrorKind::invalidInput);
    }
    TRY_ASSIGN(auto history, storage::ListGames(m_database, caller.deviceId, page.number, page.size, nickname));
    ReplyJson(response, json::Encode(history));
    return {};
  }

  void update(const httplib::Request& request, httplib::Response& response) {
    auto release = storage::LatestRelease(m_database);
    // A failed query is answered by ReplyError, while a successful query with no release gives
    // 404.
    if (!release) return ReplyError(response, release.error());
    if (!*release) return ReplyText(response, 404, "no release published");
    // The link is built from baseUrl plus the downloads prefix and the release's stored file name,
    // so it points back at the download route of this same API.
    protocol::UpdateInfo info{.LatestVersion = (*release)->version,
                              .DownloadUrl = baseUrl(request) + std::string(kDownloadsPrefix) + (*release)->fileName,
                              .ReleaseNotes = (*release)->notes,
                              .Signature = (*release)->signature,
                              .Sha256 = (*release)->sha256};
    ReplyJson(response, json::Encode(info));
  }

  // Where clients reach the base path: the configured address, or the address and port
  // this request arrived at. Never the request's Host header, which the client chooses.
  std::string baseUrl(const httplib::Request& request) const {
    if (!m_options.publicUrl.empty()) return m_options.publicUrl;
    bool v6 = request.local_addr.find(':') != std::string::npos;
    return fmt::format("{}://{}{}{}:{}{}", m_options.tls ? "https" : "http", v6 ? "[" : "", request.local_addr,
                       v6 ? "]" : "", request.local_port, m_options.basePath);
  }

  void download(std::string_view fileName, httplib::Response& response) {
    // Only files of published releases are served, found by name in the database, so
    // the request never names a path of its own.
    auto release = storage::FindRelease(m_database, fileName);
    if (!release) return ReplyError(response, release.error());
    if (!*release) return ReplyText(response, 404, "no such download");
    // The file name comes from the release record, not from the request, so the path stays inside
    // downloadsDir as far as the stored names do.
    auto path = m_options.downloadsDir / (*release)->fileName;
    if (!ReplyFile(response, path)) {
      Log("release file {} is missing", path.string());
      // A missing file gets the same 404 as an unknown name, so the client cannot tell the two
      // apart. The operator learns of it from the log.
      ReplyText(response, 404, "no such download");
    }
  }

  sql::Database& m_database;
  const ApiOptions m_options;
  Admission m_admission;
};

}  // namespace

void InstallApi(httplib::Server& server, sql::Database& database, const ApiOptions& options) {
  // The shared pointer is copied into the lambda and into each registration below, so the one Api
  // lives as long as any handler that uses it.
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
