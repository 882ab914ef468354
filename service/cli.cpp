/*
 * Command-line front end. RunCommandLine sends the command word to serve, ban/unban or release.
 * Each checks its flags against its own allowed list, parses numbers and paths, and only then
 * opens the database through openDatabase. Failures of kind invalidInput exit with 2 and a pointer
 * to --help; any other failure exits with 1.
 */
#include "cli.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "auth/signature.hpp"
#include "http/server.hpp"
#include "platform/log.hpp"
#include "publish.hpp"
#include "storage/devices.hpp"
#include "storage/migrations.hpp"

namespace quelbo::service {
namespace {

constexpr std::string_view kUsage = R"(usage:
  quelbo-service serve [--listen HOST:PORT] [--database URL] [--base-path /api]
                       [--threads N] [--db-connections N] [--rate-limit PER_SECOND]
                       [--rate-burst N] [--new-devices-per-address PER_HOUR]
                       [--new-devices-total PER_HOUR] [--trusted-proxy ADDR[,ADDR...]]
                       [--min-signature-version 1|2] [--public-url URL] [--downloads DIR]
                       [--tls-cert FILE --tls-key FILE] [--data DIR]
  quelbo-service ban|unban (--hardware-id HEX | --public-key HEX) [--database URL] [--data DIR]
  quelbo-service release add --version V --file FILE --signature HEX [--notes TEXT]
                             [--database URL] [--downloads DIR] [--data DIR]

URL is sqlite:PATH or postgres://... (default: sqlite:DATA/quelbo.db, where DATA is
--data, else $XDG_DATA_HOME/quelbo-service, else ~/.local/share/quelbo-service).
Downloads live in --downloads (default DATA/downloads). --listen defaults to
127.0.0.1:8787; port 0 picks a free port. --rate-limit 0 turns the per-device limit off;
the new-device limits (20 per address and 3600 in all per hour) likewise.
release add takes the signature that "quelbo-releasesign sign --version V --file FILE"
printed for the same version and file; the feed announces the file's SHA-256 with it.
)";

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The transparent std::less<> lets find take a string_view without building a string.
struct Flags {
  std::map<std::string, std::string, std::less<>> values;

  // Only a flag that was not given falls back. "--data=" yields an empty value, which dataDir and
  // downloadsDir then treat like a missing flag.
  std::string Get(std::string_view name, std::string fallback = {}) const {
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
  }
};

std::unexpected<Error> usageError(std::string message) { return Fail(std::move(message), ErrorKind::invalidInput); }

// "--name value" or "--name=value", each name at most once and one of `allowed`.
Result<Flags> parseFlags(std::span<char*> args, std::initializer_list<std::string_view> allowed) {
  Flags flags;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!arg.starts_with("--")) return usageError(fmt::format("unexpected argument {}", arg));
    std::string name(arg.substr(2));
    std::string value;
    // Split at the first '=', so "--listen=a=b" gives name "listen" and value "a=b".
    if (auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return usageError(fmt::format("--{} needs a value", name));
    }
    // The name is checked only after its value has been taken, so an unknown flag never swallows
    // the next one.
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return usageError(fmt::format("unknown option --{}", name));
    }
    // emplace leaves the first value in place and reports false for a repeated name.
    if (!flags.values.emplace(name, value).second) return usageError(fmt::format("--{} given twice", name));
  }
  return flags;
}

// The whole text must parse and lie from lowest to highest inclusive. A flag that was not given
// returns fallback without the range check.
template <class T>
Result<T> parseNumber(const Flags& flags, std::string_view name, T fallback, T lowest, T highest) {
  auto found = flags.values.find(name);
  if (found == flags.values.end()) return fallback;
  const std::string& text = found->second;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading '-', so negatives fail here on the range check. For doubles it
  // also accepts forms such as "1e3".
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return usageError(fmt::format("--{} must be a number from {} to {}", name, lowest, highest));
  }
  return value;
}

std::filesystem::path dataDir(const Flags& flags) {
  if (auto dir = flags.Get("data"); !dir.empty()) return dir;
  // An empty XDG_DATA_HOME or HOME is treated as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "quelbo-service";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local/share/quelbo-service";
  }
  // The last resort is relative, so it resolves against the current working directory.
  return "quelbo-service-data";
}

std::filesystem::path downloadsDir(const Flags& flags) {
  auto dir = flags.Get("downloads");
  return dir.empty() ? dataDir(flags) / "downloads" : std::filesystem::path(dir);
}

Result<std::unique_ptr<sql::Database>> openDatabase(const Flags& flags, int connections) {
  // The default URL follows dataDir, so --data moves the database as well.
  std::string url = flags.Get("database", "sqlite:" + (dataDir(flags) / "quelbo.db").string());
  TRY_ASSIGN(auto database, sql::Open(url, connections));
  // storage::Migrate runs before the database is handed out, so every command goes through it.
  TRY(storage::Migrate(*database));
  return database;
}

Result<std::pair<std::string, int>> parseListen(std::string_view listen) {
  // The last colon separates the port, so "[::1]:8787" splits into "[::1]" and "8787".
  auto colon = listen.rfind(':');
  if (colon == std::string_view::npos) return usageError("--listen must be HOST:PORT");
  std::string host(listen.substr(0, colon));
  // Brackets are stripped only around something, so "[::1]" becomes "::1" while "[]" stays as it
  // is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  Flags port;
  // A one-entry Flags reuses parseNumber. A bad port then reads "--listen port must be a number
  // from 0 to 65535".
  port.values.emplace("listen port", std::string(listen.substr(colon + 1)));
  TRY_ASSIGN(int number, parseNumber(port, "listen port", 0, 0, 65535));
  // The host is checked after the port, so ":8787" is refused here.
  if (host.empty()) return usageError("--listen must be HOST:PORT");
  return std::pair{host, number};
}

// Trailing slashes are trimmed, so "/api/" becomes "/api" and "/" becomes the empty base path,
// which is allowed.
Result<std::string> parseBasePath(std::string path) {
  while (path.ends_with('/')) path.pop_back();
  if (!path.empty() && !path.starts_with('/')) return usageError("--base-path must be empty or begin with /");
  return path;
}

// "N per hour, N at once" as a token bucket.
auth::RateLimit perHour(double count) { return {.perSecond = count / 3600, .burst = std::max(1.0, count)}; }

// Empty items are skipped and no spaces are trimmed: "a,,b," gives a and b, and "" gives no items.
std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> items;
  for (size_t start = 0; start < list.size();) {
    size_t end = std::min(list.find(',', start), list.size());
    if (end > start) items.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

Status readAdmission(const Flags& flags, http::AdmissionOptions& admission) {
  // A rate of 0 passes the range check and turns the per-device limit off. The burst must be at
  // least 1.
  TRY_ASSIGN(admission.perDevice.perSecond, parseNumber(flags, "rate-limit", 10.0, 0.0, 1e9));
  TRY_ASSIGN(admission.perDevice.burst, parseNumber(flags, "rate-burst", 60.0, 1.0, 1e9));
  TRY_ASSIGN(double perAddress, parseNumber(flags, "new-devices-per-address", 20.0, 0.0, 1e9));
  TRY_ASSIGN(double total, parseNumber(flags, "new-devices-total", 3600.0, 0.0, 1e9));
  // perHour(20) makes a bucket of 20 refilling at 20/3600 per second. Giving 0 makes perSecond 0,
  // which turns that limit off.
  admission.newDevicesPerAddress = perHour(perAddress);
  admission.newDevicesOverall = perHour(total);
  admission.trustedProxies = splitList(flags.Get("trusted-proxy"));
  TRY_ASSIGN(admission.oldestSignatureVersion,
             parseNumber(flags, "min-signature-version", 1, 1, auth::kNewestSignatureVersion));
  return {};
}

Status serve(std::span<char*> args) {
  TRY_ASSIGN(Flags flags,
             parseFlags(args, {"listen", "database", "base-path", "threads", "db-connections", "rate-limit",
                               "rate-burst", "new-devices-per-address", "new-devices-total", "trusted-proxy",
                               "min-signature-version", "public-url", "downloads", "tls-cert", "tls-key", "data"}));
  http::ServerOptions options;
  // std::tie writes the pair into host and port.
  TRY_ASSIGN(std::tie(options.host, options.port), parseListen(flags.Get("listen", "127.0.0.1:8787")));
  // The fallback is whatever ServerOptions starts with, returned unchecked when --threads is
  // absent.
  TRY_ASSIGN(options.threads, parseNumber(flags, "threads", options.threads, 1, 1024));
  // The fallback 0 lies outside 1 to 1024 but is never range-checked, so 0 only comes from leaving
  // the flag out.
  TRY_ASSIGN(int connections, parseNumber(flags, "db-connections", 0, 1, 1024));  // 0: the backend's default
  TRY(readAdmission(flags, options.api.admission));
  TRY_ASSIGN(options.api.basePath, parseBasePath(flags.Get("base-path", "/api")));
  // Trailing slashes are removed from the public URL as well.
  options.api.publicUrl = flags.Get("public-url");
  while (options.api.publicUrl.ends_with('/')) options.api.publicUrl.pop_back();
  options.api.downloadsDir = downloadsDir(flags);
  options.tlsCert = flags.Get("tls-cert");
  options.tlsKey = flags.Get("tls-key");
  // TLS is switched on by the certificate flag alone.
  options.api.tls = !options.tlsCert.empty();
  // The database is opened last, so a bad flag fails before any database is opened or migrated.
  TRY_ASSIGN(auto database, openDatabase(flags, connections));
  return http::Serve(*database, options);
}

Status ban(std::span<char*> args, bool banned) {
  TRY_ASSIGN(Flags flags, parseFlags(args, {"hardware-id", "public-key", "database", "data"}));
  bool byHardware = flags.values.contains("hardware-id");
  // Both flags or neither compare equal, so exactly one must be given.
  if (byHardware == flags.values.contains("public-key")) return usageError("give one of --hardware-id or --public-key");
  std::string value = flags.Get(byHardware ? "hardware-id" : "public-key");
  // The same format that the signature checks require of both headers.
  if (!auth::IsLowerHex(value, 64)) return usageError("the id must be 64 lower-case hex digits");
  TRY_ASSIGN(auto database, openDatabase(flags, 1));
  auto target = byHardware ? storage::BanTarget::hardwareId : storage::BanTarget::publicKey;
  // changed is false when the id was already in the requested state; both cases succeed and print
  // a line.
  TRY_ASSIGN(bool changed, storage::SetBan(*database, target, value, banned));
  std::string_view what = byHardware ? "hardware id" : "public key";
  if (banned) {
    PrintLine(changed ? fmt::format("banned {} {}", what, value)
                      : fmt::format("{} {} was banned already", what, value));
  } else {
    PrintLine(changed ? fmt::format("lifted the ban on {} {}", what, value)
                      : fmt::format("{} {} was not banned", what, value));
  }
  return {};
}

Status release(std::span<char*> args) {
  // The subcommand word must come first and is cut off before the flags are parsed.
  if (args.empty() || std::string_view(args[0]) != "add") return usageError("the release command is: release add ...");
  TRY_ASSIGN(Flags flags,
             parseFlags(args.subspan(1), {"version", "file", "signature", "notes", "database", "downloads", "data"}));
  // parseFlags only limits which flags may appear, so the required ones are checked here.
  for (std::string_view required : {"version", "file", "signature"}) {
    if (!flags.values.contains(required)) return usageError(fmt::format("release add needs --{}", required));
  }
  TRY_ASSIGN(auto database, openDatabase(flags, 1));
  NewRelease release{flags.Get("version"), flags.Get("file"), flags.Get("signature"), flags.Get("notes")};
  TRY_ASSIGN(std::string fileName, PublishRelease(*database, downloadsDir(flags), release));
  PrintLine(fmt::format("published {} as {}", release.version, (downloadsDir(flags) / fileName).string()));
  return {};
}

Status runCommand(std::string_view command, std::span<char*> args) {
  if (command == "serve") return serve(args);
  if (command == "ban" || command == "unban") return ban(args, command == "ban");
  if (command == "release") return release(args);
  return usageError(fmt::format("unknown command {}", command));
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  std::span<char*> args(argv, static_cast<size_t>(argc));
  // With no command the usage goes to stderr with exit code 2. An explicit "help" or "--help" goes
  // to stdout with exit code 0.
  if (args.size() < 2 || std::string_view(args[1]) == "--help" || std::string_view(args[1]) == "help") {
    fmt::print(args.size() < 2 ? stderr : stdout, "{}", kUsage);
    return args.size() < 2 ? kExitUsage : 0;
  }
  auto status = runCommand(args[1], args.subspan(2));
  if (status) return 0;
  Log("quelbo-service {}: {}", args[1], status.error().message());
  // Only input mistakes get the usage hint and code 2; database and other runtime failures return
  // 1.
  if (status.error().kind() != ErrorKind::invalidInput) return kExitFailed;
  fmt::print(stderr, "run quelbo-service --help for the usage\n");
  return kExitUsage;
}

}  // namespace quelbo::service
