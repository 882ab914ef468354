/*
 * Drives the updater end to end. Each test copies the updater_probe program into its own temporary
 * folder and runs it as a child process, so the executable it checks, downloads, swaps and cleans
 * up is that copy. Responder serves feeds and releases over loopback HTTP with httplib. ReleaseKey
 * makes a fresh Ed25519 pair per fixture and signs release manifests that
 * protocol::ReleaseManifest builds from a version and the release's SHA-256. The tests read the
 * probe's standard output and exit code and the files beside the copy: the executable's bytes and
 * any ".tmp" or ".old" sibling.
 */
#include "backend/updater/updater.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/version.hpp"
#include "platform/process.hpp"
#include "protocol/release.hpp"
#include "service/service_process.hpp"

namespace quelbo::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or overwrites the file with exactly these bytes.
void writeFile(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The 60 s limit is far above the probe's own 2 to 4 s network limits. A stalled server therefore
// shows up as the probe's own error, not as this run timing out.
Result<process::Completed> runProgram(const fs::path& program, std::vector<std::string> arguments) {
  process::Command command;
  command.program = program;
  command.arguments = std::move(arguments);
  command.timeout = 60s;
  return process::Run(command);
}

std::string toHex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex needs room for a terminating NUL, hence size * 2 + 1, and pop_back drops it.
  // For example, 32 bytes give 64 characters.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return toHex(digest, sizeof digest);
}

// A release signing key made for the test.
struct ReleaseKey {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  // Each instance generates a new random pair, so a second ReleaseKey() acts as a key the updater
  // was not given.
  ReleaseKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
  }
  std::string PublicHex() const { return toHex(publicKey, sizeof publicKey); }
  // Signs the given bytes directly with no manifest, which makes signatures the updater must
  // refuse.
  std::string Sign(std::string_view bytes) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         secretKey);
    return toHex(signature, sizeof signature);
  }
  // The signature of the release manifest of `version` with these file bytes.
  std::string SignRelease(std::string_view version, std::string_view bytes) const {
    // The signature covers the manifest text rather than the file, so changing either the version
    // or the bytes changes what must verify.
    return Sign(protocol::ReleaseManifest(version, sha256Hex(bytes)));
  }
};

// A loopback HTTP responder run on its own thread for the duration of a test.
class Responder {
 public:
  // bind_to_any_port picks a free loopback port before listening starts, so Url works at once. The
  // loop then waits up to about 2 s for the server to run.
  Responder() {
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::jthread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 200 && !m_server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  // m_stopping is set before stop(), so handlers in a stall loop leave within their next sleep.
  // m_thread, the last member, is destroyed first and joins the listening thread.
  ~Responder() {
    m_stopping = true;
    m_server.stop();
  }
  httplib::Server& server() { return m_server; }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
  }
  bool stopping() const { return m_stopping; }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::atomic<bool> m_stopping = false;
  std::jthread m_thread;
};

// A copy of the probe program in a folder of its own, standing in for the installed program.
class UpdaterTest : public ::testing::Test {
 protected:
  // The folder name holds the process ID and the test name, so parallel runs and different tests
  // never share a folder. Leftovers of an earlier run are removed first.
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("quelbo-updater-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_executable = m_dir / "quelbo";
    fs::copy_file(UPDATER_PROBE, m_executable);
    // Kept so that each refused update can be shown to leave the copy unchanged byte for byte.
    m_original = readFile(m_executable);
  }
  void TearDown() override {
    // A failed test keeps its folder so the files can be inspected.
    if (!HasFailure()) fs::remove_all(m_dir);
  }

  // A run that cannot start fails the test and returns an empty Completed, so the later checks
  // fail instead of crashing.
  process::Completed run(std::vector<std::string> arguments) {
    auto done = runProgram(m_executable, std::move(arguments));
    EXPECT_TRUE(done) << done.error().message();
    return done ? *done : process::Completed{};
  }

  // What a feed announces; an empty sha256 is left out, as in the old form.
  struct Feed {
    std::string downloadPath = "/release";
    std::string version = "2.0.0";
    std::string sha256{};
    std::string signature{};
  };

  // A feed announcing m_release as version 2.0.0, signed by m_key.
  Feed signedFeed() const {
    // The designated initializers leave downloadPath at "/release" and version at "2.0.0", which
    // matches the version signed here.
    return {.sha256 = sha256Hex(m_release), .signature = m_key.SignRelease("2.0.0", m_release)};
  }

  // Serves the feed at "/update", the release at "/release", and at "/to-http" a redirect
  // to the release over plain http.
  void serveFeed(Responder& responder, const Feed& announced) {
    // download_url uses this responder's port, so each Responder needs its own serveFeed call.
    json::Value fields{{"latest_version", announced.version},
                       {"download_url", responder.Url(announced.downloadPath)},
                       {"release_notes", "Faster scans"},
                       {"signature", announced.signature}};
    // Leaving sha256 out makes the old form, which the updater refuses to install.
    if (!announced.sha256.empty()) fields["sha256"] = announced.sha256;
    std::string feed = json::Dump(fields);
    responder.server().Get("/update", [feed](const httplib::Request&, httplib::Response& response) {
      response.set_content(feed, "application/json");
    });
    // Captures this; the fixture outlives every Responder made inside a test body.
    responder.server().Get("/release", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(m_release, "application/octet-stream");
    });
    std::string release = responder.Url("/release");
    // The redirect points at the plain-http URL of /release, which the updater must not follow.
    responder.server().Get("/to-http", [release](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(release);
    });
  }

  // Appends the suffix to the whole file name, so "quelbo" becomes "quelbo.old"; it does not
  // replace an extension.
  fs::path withSuffix(std::string_view suffix) const { return fs::path(m_executable.string() + std::string(suffix)); }

  fs::path m_dir;
  fs::path m_executable;
  std::string m_original;
  std::string m_release = "#!/bin/sh\necho new release\n";
  ReleaseKey m_key;
};

TEST_F(UpdaterTest, CheckAcceptsOnlyA200WithUpdateInfo) {
  Responder responder;
  auto& server = responder.server();
  server.Get("/no-content", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  server.Get("/not-json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html>maintenance</html>", "text/html");
  });
  server.Get("/wrong-type", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"latest_version": 2})", "application/json");
  });
  // The capitalised key, the unknown field and the text after the object still give a successful
  // check with version 2.0.0 and no signature, so the parse accepts all three.
  server.Get("/feed", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"Latest_Version":"2.0.0","download_url":"http://x/q","extra":1} trailing)",
                         "application/json");
  });
  struct Case {
    std::string path;
    std::string error;  // empty: the check succeeds
  };
  // Errors are checked by prefix, so the parser's detail after "failed to parse update info: " may
  // vary for /not-json.
  const Case cases[] = {
      {"/no-content", "server returned status: 204"},
      {"/missing", "server returned status: 404"},
      {"/not-json", "failed to parse update info: "},
      {"/wrong-type", "failed to parse update info: latest_version: expected a string, got number"},
      {"/feed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // No Settings are passed, so the default running version applies, and 2.0.0 must be later than
    // it for the /feed case to succeed.
    auto info = CheckForUpdate(responder.Url(c.path));
    if (c.error.empty()) {
      ASSERT_TRUE(info) << info.error().message();
      EXPECT_EQ(info->LatestVersion, "2.0.0");
      EXPECT_EQ(info->DownloadUrl, "http://x/q");
      EXPECT_EQ(info->Signature, "");
    } else {
      ASSERT_FALSE(info);
      EXPECT_TRUE(info.error().message().starts_with(c.error)) << info.error().message();
    }
  }
  // Nobody listening: a transport failure.
  auto refused = CheckForUpdate("http://127.0.0.1:1/update");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("failed to check for updates: ")) << refused.error().message();
}

TEST_F(UpdaterTest, StalledServersFailInBoundedTime) {
  Responder responder;
  // Each stall lasts up to 30 s (300 × 100 ms) but ends early once the responder is stopping, so
  // teardown does not wait it out.
  auto stall = [&responder] {
    for (int i = 0; i < 300 && !responder.stopping(); ++i) std::this_thread::sleep_for(100ms);
  };
  responder.server().Get("/silent-feed", [&](const httplib::Request&, httplib::Response& response) {
    stall();
    response.status = 204;
  });
  Feed trickle = signedFeed();
  trickle.downloadPath = "/trickle";
  serveFeed(responder, trickle);
  responder.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& response) {
    // Writes the first 10 bytes and then stalls; returning false afterwards ends the response.
    response.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      sink.write("#!/bin/sh\n", 10);
      stall();
      return false;
    });
  });

  // The probe's check limits (2 s stall, 4 s total) must end this well before the 30 s stall.
  auto check = run({"check", responder.Url("/silent-feed")});
  EXPECT_TRUE(check.standardOutput.starts_with("error: failed to check for updates: ")) << check.standardOutput;

  auto update = run({"update", responder.Url("/update"), m_key.PublicHex()});
  EXPECT_EQ(update.exitCode, 1);
  EXPECT_TRUE(update.standardOutput.starts_with("error: failed to write update file: ")) << update.standardOutput;
  EXPECT_EQ(readFile(m_executable), m_original);
  EXPECT_FALSE(fs::exists(withSuffix(".old")));
}

// Only a release whose manifest (version and SHA-256) is signed by the release key, for a
// later version, of the announced digest and within the size limit is installed; every
// refusal leaves the executable as it was and no download behind.
TEST_F(UpdaterTest, RefusedUpdatesLeaveTheExecutableAndNoDownload) {
  std::string other = "#!/bin/sh\necho something else\n";
  Feed good = signedFeed();
  // Copies the good feed and applies one change, so each case differs from a valid update in
  // exactly one way.
  auto with = [&](auto change) {
    Feed feed = good;
    change(feed);
    return feed;
  };
  const std::string invalid = "update signature is missing or invalid";
  struct Case {
    std::string name;
    Feed feed;
    std::string error;
    std::string logged{};  // a part of the log on standard error
    std::string key{};     // empty: m_key's; "none": no release key
    std::string maxDownloadBytes{};
  };
  const Case cases[] = {
      {"missing download", with([](Feed& f) { f.downloadPath = "/missing"; }), "download failed with status: 404"},
      {"signature of other bytes", with([&](Feed& f) { f.signature = m_key.SignRelease("2.0.0", other); }), invalid},
      {"signature of another version", with([&](Feed& f) { f.signature = m_key.SignRelease("1.0.20", m_release); }),
       invalid},
      {"signature of the file alone", with([&](Feed& f) { f.signature = m_key.Sign(m_release); }), invalid},
      {"other key", good, invalid, "", ReleaseKey().PublicHex()},
      {"no signature", with([](Feed& f) { f.signature = ""; }), invalid},
      {"malformed signature", with([](Feed& f) { f.signature = "zz"; }), invalid},
      {"no release key", good, "automatic update is not available in this build", "", "none"},
      {"old form", with([&](Feed& f) { f = {.signature = m_key.Sign(m_release)}; }),
       "update feed is in the old form (no sha256) and cannot be installed automatically",
       "is in the old form (no sha256; its signature covers the file alone): version \"2.0.0\" will not be installed "
       "automatically"},
      {"other bytes served", with([&](Feed& f) {
         // The digest and the signature both describe the other bytes, so the signature verifies
         // but the served file does not match the announced SHA-256.
         f.sha256 = sha256Hex(other);
         f.signature = m_key.SignRelease("2.0.0", other);
       }),
       "downloaded update does not match its signed SHA-256"},
      // The check lets the running version's own label through; installing it is refused.
      {"running version again", with([&](Feed& f) {
         // A correct signature for this version shows the refusal comes from the version rule
         // alone.
         f.version = kVersion;
         f.signature = m_key.SignRelease(kVersion, m_release);
       }),
       "update version \"" + std::string(kVersion) + "\" is not newer than the running version"},
      {"too large", good,
       fmt::format("failed to download update: GET \"{{}}\": answer is larger than {} bytes", m_release.size() - 1), "",
       "", std::to_string(m_release.size() - 1)},
      {"redirected to http", with([](Feed& f) { f.downloadPath = "/to-http"; }),
       "failed to download update: GET \"{}\": redirected to \"{}\", which is not https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Responder caseResponder;
    serveFeed(caseResponder, c.feed);
    // An empty key field uses the fixture key, "none" passes an empty key, and anything else is
    // passed as it is.
    std::string key = c.key.empty() ? m_key.PublicHex() : c.key == "none" ? "" : c.key;
    std::vector<std::string> arguments = {"update", caseResponder.Url("/update"), key};
    // The limit goes as the fourth argument, which the probe reads into maxDownloadBytes.
    if (!c.maxDownloadBytes.empty()) arguments.push_back(c.maxDownloadBytes);
    auto update = run(arguments);
    EXPECT_EQ(update.exitCode, 1);
    // Each expected error is a template: the first "{}" becomes the download URL and the second
    // the /release URL. The "too large" case doubles its braces so that its first formatting
    // leaves a single "{}". For "redirected to http" the text names /to-http first, then /release.
    std::string error =
        fmt::format(fmt::runtime(c.error), caseResponder.Url(c.feed.downloadPath), caseResponder.Url("/release"));
    EXPECT_TRUE(update.standardOutput.starts_with("error: " + error)) << update.standardOutput;
    // An empty `logged` is found at position 0 in any text, so only the old-form case really
    // checks the log.
    EXPECT_NE(update.standardError.find(c.logged), std::string::npos) << update.standardError;
    EXPECT_EQ(readFile(m_executable), m_original);
    // No ".tmp" may remain after any refusal, including a size or redirect failure during the
    // download.
    EXPECT_FALSE(fs::exists(withSuffix(".tmp")));
    EXPECT_FALSE(fs::exists(withSuffix(".old")));
  }
}

// Versions are compared number by number, so "1.0.9" is older than "1.0.26" although it
// sorts after it as text; the running version itself passes the check and offers nothing.
TEST_F(UpdaterTest, CheckOffersOnlyLaterVersions) {
  struct Case {
    std::string version;
    std::string error;  // empty: the check succeeds
  };
  const std::string older = "failed to check for updates: update version ";
  const Case cases[] = {
      {"1.0.9", older + "\"1.0.9\" is not newer than the running version \"1.0.26\""},
      {"1.0.25", older + "\"1.0.25\" is not newer than the running version \"1.0.26\""},
      {"1.0.26.0", older + "\"1.0.26.0\" is not newer than the running version \"1.0.26\""},
      {"0.9.99", older + "\"0.9.99\" is not newer than the running version \"1.0.26\""},
      {"2.0.0-beta", "failed to check for updates: \"2.0.0-beta\" is not a version of whole numbers such as 1.0.26"},
      {"1..2", "failed to check for updates: \"1..2\" is not a version of whole numbers such as 1.0.26"},
      {"1.0.26", ""},
      {"1.0.27", ""},
      {"1.1", ""},
      {"1.0.26.1", ""},
      {"10.0", ""},
  };
  Settings settings = DefaultSettings();
  // A fixed running version makes the cases independent of kVersion.
  settings.runningVersion = "1.0.26";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Responder responder;
    // The signature "ab" passes in the succeeding cases, so the check itself does not verify
    // signatures.
    serveFeed(responder, {.version = c.version, .sha256 = sha256Hex(m_release), .signature = "ab"});
    auto info = CheckForUpdate(responder.Url("/update"), settings);
    if (c.error.empty()) {
      ASSERT_TRUE(info) << info.error().message();
      EXPECT_EQ(info->LatestVersion, c.version);
      EXPECT_EQ(info->Sha256, sha256Hex(m_release));
    } else {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().message(), c.error);
    }
  }
}

// A signed older release announced with its true version is refused by the check.
TEST_F(UpdaterTest, SignedOlderReleaseIsNotInstalled) {
  Responder responder;
  serveFeed(responder,
            {.version = "1.0.9", .sha256 = sha256Hex(m_release), .signature = m_key.SignRelease("1.0.9", m_release)});
  auto update = run({"update", responder.Url("/update"), m_key.PublicHex()});
  // Exit code 2 is the probe's check failure, before any download; a failed apply gives 1.
  EXPECT_EQ(update.exitCode, 2);
  EXPECT_EQ(update.standardOutput, "error: failed to check for updates: update version \"1.0.9\" is not newer than "
                                   "the running version \"" +
                                       std::string(kVersion) + "\"\n");
  EXPECT_EQ(readFile(m_executable), m_original);
  EXPECT_FALSE(fs::exists(withSuffix(".tmp")));
}

TEST_F(UpdaterTest, NextStartRemovesTheOldExecutable) {
  // Without arguments the probe only cleans up and writes "started"; with no ".old" present it
  // prints nothing.
  EXPECT_EQ(run({}).standardOutput, "");  // nothing to clean
  writeFile(withSuffix(".old"), "previous");
  EXPECT_EQ(run({}).standardOutput, "Successfully cleaned up old executable.\n");
  EXPECT_FALSE(fs::exists(withSuffix(".old")));
  EXPECT_EQ(run({}).standardOutput, "");
}

// The whole road against the real service's feed: a release published with its
// signature is downloaded, verified, swapped in and started; the old process ends with 0
// and the new one removes the old executable. Stale leftovers of an earlier attempt are
// replaced.
TEST_F(UpdaterTest, SignedReleaseFromTheServiceIsInstalledAndStarted) {
  std::string release = m_original + "\nrelease 2.0.0\n";  // still the probe, but other bytes
  fs::path releaseFile = m_dir / "release-2.0.0";
  writeFile(releaseFile, release);
  fs::path data = m_dir / "service-data";
  // Publishes the release into the service's data folder through its command line before the
  // service starts. It is signed over the manifest of 2.0.0 and these bytes.
  auto added = runProgram(testing::ServiceProcess::ExecutablePath(),
                          {"release", "add", "--version", "2.0.0", "--file", releaseFile.string(), "--signature",
                           m_key.SignRelease("2.0.0", release), "--notes", "Faster scans", "--data", data.string()});
  ASSERT_TRUE(added && added->success()) << (added ? added->standardError : added.error().message());
  auto service = testing::ServiceProcess::Start({"--data", data.string()});
  ASSERT_TRUE(service) << service.error().message();
  // The feed is the running service's /api/update on the port it reports.
  std::string feed = "http://127.0.0.1:" + std::to_string((*service)->port()) + "/api/update";

  // The stale ".tmp" and ".old" must not block the update; both are expected to be gone
  // afterwards.
  writeFile(withSuffix(".tmp"), "stale download");
  writeFile(withSuffix(".old"), "stale previous executable");
  auto update = run({"update", feed, m_key.PublicHex()});
  EXPECT_EQ(update.exitCode, 0) << update.standardOutput;

  // The new executable runs from the old name and cleans up after the swap.
  fs::path started = m_dir / "started";
  // Waits up to about 10 s (200 × 50 ms) until the new program has both written "started" and
  // removed ".old".
  for (int i = 0; i < 200 && !(fs::exists(started) && !fs::exists(withSuffix(".old"))); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(fs::exists(started));
  EXPECT_FALSE(fs::exists(withSuffix(".old")));
  EXPECT_FALSE(fs::exists(withSuffix(".tmp")));
  EXPECT_EQ(readFile(m_executable), release);
  // The installed file must be rwx for the owner and r-x for group and others, that is 0755.
  auto permissions = fs::status(m_executable).permissions();
  EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace
}  // namespace quelbo::updater
