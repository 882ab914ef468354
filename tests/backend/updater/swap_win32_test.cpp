// The self-update on Windows, end to end under Wine: a copy of updater_probe.exe, running,
// downloads a signed release from a loopback feed, renames itself to ".old", moves the
// release into its place and starts it; the started program writes "started" beside
// itself, and the next start removes the ".old" that the running one could not.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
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
class FeedServer {
 public:
  explicit FeedServer(std::map<std::string, std::string> bodies) : m_bodies(std::move(bodies)) {
    m_thread = std::jthread([this] { serve(); });
  }
  ~FeedServer() {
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
      for (size_t sent = 0; sent < answer.size();) {
        int count = send(client, answer.data() + sent, int(answer.size() - sent), 0);
        if (count <= 0) break;
        sent += size_t(count);
      }
      closesocket(client);
    }
  }

  std::map<std::string, std::string> m_bodies;
  testing::LoopbackListener m_listener;
  std::jthread m_thread;
};

// Waits a few seconds at most for the file to exist.
bool appears(const std::filesystem::path& path) {
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(50ms);
  return std::filesystem::exists(path);
}

TEST(Update, RunningExecutableIsSwappedAndTheOldOneRemovedAtTheNextStart) {
  ASSERT_GE(sodium_init(), 0);
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  // The release is the probe itself: started without arguments it cleans up and says so.
  std::string release = readAll(UPDATER_PROBE);
  ASSERT_FALSE(release.empty());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(release.data()), release.size());
  std::string manifest = protocol::ReleaseManifest("2.0.0", hex(digest, sizeof digest));
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                       secretKey);

  std::map<std::string, std::string> bodies{{"/release", release}};
  FeedServer server(bodies);
  bodies["/update"] = json::Dump(json::Value{{"latest_version", "2.0.0"},
                                             {"download_url", server.url("/release")},
                                             {"release_notes", ""},
                                             {"sha256", hex(digest, sizeof digest)},
                                             {"signature", hex(signature, sizeof signature)}});
  FeedServer feed(bodies);

  testing::TempDir dir;
  auto app = dir / "app.exe";
  std::filesystem::copy_file(UPDATER_PROBE, app);
  std::ofstream(app, std::ios::binary | std::ios::app) << "old build";  // tells the two apart
  auto updating = process::Run(
      {.program = app, .arguments = {"update", feed.url("/update"), hex(publicKey, sizeof publicKey)}, .timeout = 60s});
  ASSERT_TRUE(updating) << updating.error().message();
  EXPECT_EQ(updating->exitCode, 0) << updating->standardOutput;

  ASSERT_TRUE(appears(dir / "started"));  // the new program ran
  EXPECT_EQ(readAll(app), release);
  EXPECT_FALSE(std::filesystem::exists(dir / "app.exe.tmp"));
  // The old program may still have been running when the new one started: its ".old" then
  // stays, and goes at the next start.
  std::filesystem::remove(dir / "started");
  auto again = process::Run({.program = app, .timeout = 60s});
  ASSERT_TRUE(again) << again.error().message();
  ASSERT_TRUE(appears(dir / "started"));
  EXPECT_FALSE(std::filesystem::exists(dir / "app.exe.old"));
}

}  // namespace
}  // namespace quelbo::updater
