// The self-update on Windows, end to end under Wine: a copy of updater_probe.exe, running,
// downloads a signed release from a loopback feed, renames itself to ".old", moves the
// release into its place and starts it; the started program writes "started" beside
// itself, and the next start removes the ".old" that the running one could not. A release
// without the right signature, or a download that stalls, leaves the running program as
// it was, within the probe's short time limits.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "backend/updater/updater.hpp"
#include "common/json.hpp"
#include "platform/process.hpp"
#include "protocol/release.hpp"
#include "support/loopback_listener.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::updater {
namespace {

using namespace std::chrono_literals;

std::string hex(const unsigned char* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += fmt::format("{:02x}", bytes[i]);
  return text;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Serves fixed bodies by path over loopback HTTP, one connection at a time, until it goes.
// A path in `stalled` gets its body's first half, then nothing more until the server goes.
class FeedServer {
 public:
  explicit FeedServer(std::map<std::string, std::string> bodies, std::set<std::string> stalled = {})
      : m_bodies(std::move(bodies)), m_stalled(std::move(stalled)) {
    m_thread = std::jthread([this] { serve(); });
  }
  ~FeedServer() {
    m_stopping = true;
    m_listener.close();  // ends the accept loop
    m_thread.join();
  }
  std::string url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", m_listener.port(), path);
  }

 private:
  void serve() {
    for (;;) {
      SOCKET client = accept(m_listener.handle(), nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, size_t(got));
      }
      std::string path = request.substr(4, request.find(' ', 4) - 4);  // "GET <path> HTTP/1.1"
      auto found = m_bodies.find(path);
      std::string body = found == m_bodies.end() ? "" : found->second;
      std::string answer = fmt::format("HTTP/1.1 {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                       found == m_bodies.end() ? "404 Not Found" : "200 OK", body.size()) +
                           body;
      const bool stall = m_stalled.contains(path);
      const size_t length = answer.size() - (stall ? body.size() / 2 : 0);
      for (size_t sent = 0; sent < length;) {
        int count = send(client, answer.data() + sent, int(length - sent), 0);
        if (count <= 0) break;
        sent += size_t(count);
      }
      for (int i = 0; stall && i < 600 && !m_stopping; ++i) std::this_thread::sleep_for(50ms);
      closesocket(client);
    }
  }

  std::map<std::string, std::string> m_bodies;
  std::set<std::string> m_stalled;
  std::atomic<bool> m_stopping{false};
  testing::LoopbackListener m_listener;
  std::jthread m_thread;
};

// Waits a few seconds at most for the file to exist.
bool appears(const std::filesystem::path& path) {
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(50ms);
  return std::filesystem::exists(path);
}

// A key pair for releases and the probe as a release signed with it.
struct SignedRelease {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  std::string bytes = readAll(UPDATER_PROBE);  // started without arguments, it cleans up and says so
  std::string sha256;

  SignedRelease() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    sha256 = hex(digest, sizeof digest);
  }
  std::string publicHex() const { return hex(publicKey, sizeof publicKey); }
  // The signature of the manifest of `version` with this digest.
  std::string sign(const std::string& version) const {
    const std::string manifest = protocol::ReleaseManifest(version, sha256);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         secretKey);
    return hex(signature, sizeof signature);
  }
  // The update info announcing version 2.0.0 at `download`, with `signature`.
  std::string updateInfo(const std::string& download, const std::string& signature) const {
    return json::Dump(json::Value{{"latest_version", "2.0.0"},
                                  {"download_url", download},
                                  {"release_notes", ""},
                                  {"sha256", sha256},
                                  {"signature", signature}});
  }
};

// A copy of the probe, told apart from the release by a few bytes more, in a folder of its own.
struct InstalledProbe {
  testing::TempDir dir;
  std::filesystem::path app = dir / "app.exe";
  InstalledProbe() {
    std::filesystem::copy_file(UPDATER_PROBE, app);
    std::ofstream(app, std::ios::binary | std::ios::app) << "old build";
  }
};

TEST(Update, RunningExecutableIsSwappedAndTheOldOneRemovedAtTheNextStart) {
  SignedRelease release;
  ASSERT_FALSE(release.bytes.empty());
  FeedServer server({{"/release", release.bytes}});
  FeedServer feed({{"/update", release.updateInfo(server.url("/release"), release.sign("2.0.0"))}});

  InstalledProbe installed;
  const auto& dir = installed.dir;
  const auto& app = installed.app;
  auto updating =
      process::Run({.program = app, .arguments = {"update", feed.url("/update"), release.publicHex()}, .timeout = 60s});
  ASSERT_TRUE(updating) << updating.error().message();
  EXPECT_EQ(updating->exitCode, 0) << updating->standardOutput;

  ASSERT_TRUE(appears(dir / "started"));  // the new program ran
  EXPECT_EQ(readAll(app), release.bytes);
  EXPECT_FALSE(std::filesystem::exists(dir / "app.exe.tmp"));
  // The old program may still have been running when the new one started: its ".old" then
  // stays, and goes at the next start.
  std::filesystem::remove(dir / "started");
  auto again = process::Run({.program = app, .timeout = 60s});
  ASSERT_TRUE(again) << again.error().message();
  ASSERT_TRUE(appears(dir / "started"));
  EXPECT_FALSE(std::filesystem::exists(dir / "app.exe.old"));
}

// Each refusal, and a download that stalls half way, ends the update with the running
// program untouched: no ".old", nothing started, and no download left after a refusal (a
// download cut short stays as it came, as on Linux, and the next update replaces it).
TEST(Update, RefusedOrStalledUpdatesLeaveTheRunningExecutable) {
  SignedRelease release, other;
  FeedServer server({{"/release", release.bytes}, {"/stalled", release.bytes}}, {"/stalled"});
  const std::string invalid = "update signature is missing or invalid";
  struct Case {
    std::string name;
    std::string download;
    std::string signature;
    std::string key;
    std::string error;
  };
  const Case cases[] = {
      {"signed by another key", "/release", other.sign("2.0.0"), release.publicHex(), invalid},
      {"signature of another version", "/release", release.sign("1.9.0"), release.publicHex(), invalid},
      {"no signature", "/release", "", release.publicHex(), invalid},
      {"no release key in the build", "/release", release.sign("2.0.0"), "",
       "automatic update is not available in this build"},
      {"download stalls", "/stalled", release.sign("2.0.0"), release.publicHex(), "failed to write update file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedServer feed({{"/update", release.updateInfo(server.url(c.download), c.signature)}});
    InstalledProbe installed;
    const std::string before = readAll(installed.app);
    const auto started = std::chrono::steady_clock::now();
    auto updating =
        process::Run({.program = installed.app, .arguments = {"update", feed.url("/update"), c.key}, .timeout = 60s});
    ASSERT_TRUE(updating) << updating.error().message();
    EXPECT_EQ(updating->exitCode, 1);
    EXPECT_TRUE(updating->standardOutput.starts_with("error: " + c.error)) << updating->standardOutput;
    // The probe's stall limit is 2 s: far less than the 60 s the run may take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(readAll(installed.app), before);
    EXPECT_FALSE(std::filesystem::exists(installed.dir / "app.exe.old"));
    EXPECT_FALSE(std::filesystem::exists(installed.dir / "started"));
    if (c.download != "/stalled") {
      EXPECT_FALSE(std::filesystem::exists(installed.dir / "app.exe.tmp"));
    }
  }
}

}  // namespace
}  // namespace quelbo::updater
