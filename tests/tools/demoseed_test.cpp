// quelbo-demoseed against a real review service on loopback: the matches of its file are
// saved, each run as another reviewer, and a file that does not parse saves nothing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "common/json.hpp"
#include "platform/process.hpp"
#include "service/service_process.hpp"
#include "service/signed_client.hpp"
#include "support/temp_dir.hpp"

namespace quelbo {
namespace {

using testing::ServiceProcess;
using testing::TempDir;

// Each test gets a fresh temporary folder and a review service process that keeps its data under
// that folder. seed runs the tool on a newly written file, while lookUp and savingDevices query
// the service afterwards.
class DemoSeed : public ::testing::Test {
 protected:
  void SetUp() override {
    auto service = ServiceProcess::Start({"--data", (m_dir / "service").string()});
    // A failed start aborts the test before any seed runs.
    ASSERT_TRUE(service) << service.error().message();
    m_service = std::move(*service);
  }

  // Runs the tool on `matches` (the file's text) with no session bus, as make demo does.
  process::Completed seed(const std::string& matches) {
    // The counter gives each run its own file: matches-0.json, then matches-1.json.
    const std::filesystem::path file = m_dir / fmt::format("matches-{}.json", m_files++);
    std::ofstream(file) << matches;
    process::Command command;
    command.program = QUELBO_BINARY_DIR "/tools/demoseed/quelbo-demoseed";
    command.arguments = {"--api", fmt::format("http://127.0.0.1:{}/api", m_service->port()), file.string()};
    command.environment = {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    command.timeout = std::chrono::seconds(30);
    auto completed = process::Run(command);
    EXPECT_TRUE(completed) << completed.error().message();
    // When the tool cannot be run, the EXPECT records the failure and an empty Completed is
    // returned, so the caller's checks still run.
    return completed.value_or(process::Completed{});
  }

  // The service's answer for one nickname: its record, or null.
  json::Value lookUp(const std::string& nickname) {
    // The lookup is signed by a newly generated device, and it posts to /api/players, so
    // savingDevices never counts it.
    const auto device = testing::Device::Generate();
    const std::string body = fmt::format(R"({{"nicknames": ["{}"]}})", nickname);
    auto reply = testing::ServiceClient(m_service->port()).Send(testing::Sign(device, "POST", "/api/players", body));
    EXPECT_TRUE(reply && reply->status == 200);
    auto players = json::Parse(reply ? reply->body : "{}");
    // Returns a null Value when the reply does not parse or lacks the nickname.
    return players ? (*players)[nickname] : json::Value();
  }

  // The device keys that saved matches, from the service's access log.
  std::set<std::string> savingDevices() {
    std::set<std::string> keys;
    const std::string log = m_service->Log();
    // Captures the hex key from each successful POST /api/reviews line; the set counts a repeated
    // key once.
    const std::regex saved(R"("POST" "/api/reviews" 200 \S+ key=([0-9a-f]+))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), saved); it != std::sregex_iterator(); ++it) {
      keys.insert((*it)[1]);
    }
    return keys;
  }

  TempDir m_dir;
  std::unique_ptr<ServiceProcess> m_service;
  int m_files = 0;
};

// Builds one match with the nickname and B, C, D as survivors and K as killer, plus a single
// survivor review of the nickname with the given rating.
std::string matchReviewing(const std::string& nickname, int rating) {
  return fmt::format(R"([{{"survivors": ["{0}", "B", "C", "D"], "killer": "K",
      "reviews": [{{"nickname": "{0}", "rating": {1}, "comment": "", "role": "survivor", "tags": "1"}}]}}])",
                     nickname, rating);
}

TEST_F(DemoSeed, EachRunSavesItsMatchesAsAnotherReviewer) {
  for (int rating : {5, 2}) {
    const process::Completed run = seed(matchReviewing("Ghostly42", rating));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "saved 1 matches\n");
  }
  // The matches name "Ghostly42", yet the test expects the record under the capitalised spelling.
  const json::Value player = lookUp("GHOSTLY42");
  ASSERT_TRUE(player.is_object()) << player.dump();
  // Ratings 5 and 2 average to 3.5.
  EXPECT_EQ(player["avg_rating_survivor"], 3.5);
  EXPECT_EQ(player["survivor_reviews"].size(), 2u);
  // Two runs give two distinct saving keys, one per reviewer.
  EXPECT_EQ(savingDevices().size(), 2u);
}

TEST_F(DemoSeed, AFileThatDoesNotParseSavesNothing) {
  // The first case is valid JSON followed by a stray ']'. In the second the first match is well
  // formed, yet the checks below expect nothing saved at all.
  const struct {
    std::string name, text, error;
  } cases[] = {
      {"not JSON", matchReviewing("Ghostly42", 5) + "]", "failed to read"},
      {"a field of the wrong type in the second match",
       R"([{"survivors": ["Ghostly42"], "reviews": []}, {"survivors": 3}])", "failed to read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const process::Completed run = seed(c.text);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.starts_with("quelbo-demoseed: " + c.error)) << run.standardError;
  }
  EXPECT_TRUE(lookUp("GHOSTLY42").is_null());
  EXPECT_TRUE(savingDevices().empty());
}

}  // namespace
}  // namespace quelbo
