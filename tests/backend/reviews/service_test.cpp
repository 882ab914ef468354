// The client against a real quelbo-service on SQLite. Runs without a Secret Service, so
// this process and every probe process are distinct devices with keys of their own.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/reviews/client.hpp"
#include "backend/security/keys.hpp"
#include "backend/security/probe_runner.hpp"
#include "platform/process.hpp"
#include "service/service_process.hpp"

namespace quelbo::reviews {
namespace {

// The session bus points at a socket that does not exist, so a probe process finds no Secret
// Service and makes keys of its own.
const std::pair<std::string, std::string> kNoBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quelbo-test-bus"};

// Each test gets a fresh folder named by process id and test name, a SQLite database in that
// folder, its own service process, and a client aimed at that process's port.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("quelbo-reviews-service-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    // The service keeps its database and its data in the test's folder.
    auto service = testing::ServiceProcess::Start({"--database", database(), "--data", m_dir.string()});
    ASSERT_TRUE(service) << service.error().message();
    m_service = std::move(*service);
    // The client is created only after the service starts, because BaseAddress needs the service's
    // port.
    m_client = std::make_unique<Client>(BaseAddress());
  }
  void TearDown() override {
    // m_service is null when SetUp stopped at a failed assertion. The result of Stop is ignored.
    if (m_service) (void)m_service->Stop();
    // The folder is removed only when the test passed; after a failure it stays.
    if (!HasFailure()) std::filesystem::remove_all(m_dir);
  }

  std::string database() const { return "sqlite:" + (m_dir / "quelbo.db").string(); }
  std::string BaseAddress() const { return "http://127.0.0.1:" + std::to_string(m_service->port()) + "/api"; }

  // Runs an administrative command of the service on this test's database.
  void Admin(std::vector<std::string> arguments) {
    process::Command command;
    command.program = testing::ServiceProcess::ExecutablePath();
    command.arguments = std::move(arguments);
    // The database option is added after the command's own arguments, so every command works on
    // this test's database.
    command.arguments.insert(command.arguments.end(), {"--database", database()});
    command.timeout = std::chrono::seconds(30);
    auto run = process::Run(command);
    ASSERT_TRUE(run) << run.error().message();
    // A nonzero exit fails the test and prints the command's standard error.
    ASSERT_TRUE(run->success()) << run->standardError;
  }

  std::filesystem::path m_dir;
  std::unique_ptr<testing::ServiceProcess> m_service;
  std::unique_ptr<Client> m_client;  // this process's device
};

// A decode failure is recorded as a test failure, and a default T is returned so the caller's
// checks still run.
template <class T>
T decodeOrFail(const std::string& text) {
  auto value = json::Decode<T>(text);
  EXPECT_TRUE(value) << value.error().message() << " in " << text;
  return value.value_or(T{});
}

TEST_F(ServiceTest, SavedMatchAppearsInHistoryAndLookUpsWithItsReviews) {
  auto unknown = m_client->LookUpPlayer("Zed");
  ASSERT_TRUE(unknown) << unknown.error().message();
  // A player with no record still comes back as a complete blank record, with zero averages and
  // empty lists.
  EXPECT_EQ(
      json::Encode(*unknown),
      R"({"nickname":"Zed","avg_rating_killer":0,"avg_rating_survivor":0,"killer_reviews":[],"survivor_reviews":[],)"
      R"("read_as":"","ambiguous":false,"candidates":[]})");

  auto gameId = m_client->SaveMatch(
      {"Zed", "Ann", "Bo", "Me"}, "Kil", "Me",
      {{"Zed", 4, "nice", protocol::ReviewRole::survivor, "1,2"}, {"Kil", 2, "", protocol::ReviewRole::killer, "13"}});
  ASSERT_TRUE(gameId) << gameId.error().message();
  auto quiet = m_client->SaveMatch({}, "Kil", "Me", {});  // no reviews: "reviews": null
  ASSERT_TRUE(quiet) << quiet.error().message();

  auto history = m_client->MatchHistory(1, 10);
  ASSERT_TRUE(history) << history.error().message();
  EXPECT_EQ(history->Total, 2);
  ASSERT_EQ(history->Games.size(), 2u);
  // The game is found by its id because the test does not assert the order of the history.
  auto saved = std::find_if(history->Games.begin(), history->Games.end(),
                            [&](const protocol::Game& g) { return g.ID == *gameId; });
  ASSERT_NE(saved, history->Games.end());
  EXPECT_EQ(saved->Survivor1, "Zed");
  EXPECT_EQ(saved->Survivor4, "Me");
  EXPECT_EQ(saved->Killer, "Kil");
  EXPECT_EQ(saved->MyNickname, "Me");
  EXPECT_FALSE(saved->PlayedAt.IsZero());
  ASSERT_EQ(saved->Reviews.size(), 2u);
  // Both reviews were written by this device.
  for (const protocol::Review& review : saved->Reviews) EXPECT_TRUE(review.IsMyReview) << review.Nickname;
  // Page 2 with a page size of 1 holds the second of the two games.
  EXPECT_EQ(m_client->MatchHistory(2, 1).value_or(protocol::HistoryResponse{}).Games.size(), 1u);

  // "KIL" finds the killer saved as "Kil", and the reply is keyed by the spelling that was asked
  // for. A name with no record is missing from the reply rather than blank.
  auto players = m_client->LookUpPlayers({"Zed", "KIL", "Nobody"});
  ASSERT_TRUE(players) << players.error().message();
  EXPECT_FALSE(players->contains("Nobody"));
  ASSERT_TRUE(players->contains("Zed"));
  const protocol::PlayerInfo& zed = players->at("Zed");
  EXPECT_EQ(zed.AvgRatingSurvivor, 4);
  ASSERT_EQ(zed.SurvivorReviews.size(), 1u);
  EXPECT_EQ(zed.SurvivorReviews[0].Comment, "nice");
  EXPECT_EQ(zed.SurvivorReviews[0].Tags, "1,2");
  EXPECT_TRUE(zed.SurvivorReviews[0].IsMyReview);
  EXPECT_FALSE(zed.SurvivorReviews[0].CreatedAt.IsZero());
  ASSERT_TRUE(players->contains("KIL"));
  EXPECT_EQ(players->at("KIL").AvgRatingKiller, 2);
}

// Met-before and the history search through the signed client: nicknames with
// characters a query must encode reach the service as typed.
TEST_F(ServiceTest, MetBeforeAndHistorySearchAnswerForThisDevice) {
  // The characters &, ?, = and % must be encoded in a query string.
  const std::string odd = "Zé & co?=1%";
  ASSERT_TRUE(
      m_client->SaveMatch({odd, "Ann"}, "Kil", "Me", {{odd, 2, "tunneler", protocol::ReviewRole::survivor, "9"}}));
  ASSERT_TRUE(m_client->SaveMatch({"Ann"}, "Other", "Me", {}));

  auto met = m_client->MetBefore({odd, "ANN", "Nobody"});
  ASSERT_TRUE(met) << met.error().message();
  EXPECT_FALSE(met->contains("Nobody"));
  ASSERT_TRUE(met->contains(odd));
  EXPECT_EQ(met->at(odd).Matches, 1);
  ASSERT_TRUE(met->at(odd).MyLastReview);
  EXPECT_EQ(met->at(odd).MyLastReview->Comment, "tunneler");
  // "ANN" counts both matches of "Ann", because the lookup ignores case.
  EXPECT_EQ(met->at("ANN").Matches, 2);

  // The search ignores case. An empty search matches both games, and "x" matches none.
  for (auto [search, want] : {std::pair{std::string("zé & CO?=1%"), 1}, {std::string("ann"), 2}, {"", 2}, {"x", 0}}) {
    SCOPED_TRACE(search);
    auto found = m_client->MatchHistory(1, 10, search);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(found->Total, want);
  }
}

// Another device (another process with its own key, no Secret Service) sees the reviews
// as not its own and has a history of its own.
TEST_F(ServiceTest, AnotherDeviceSeesNoneOfItAsItsOwn) {
  ASSERT_TRUE(m_client->SaveMatch({"Zed"}, "Kil", "Me", {{"Zed", 5, "", protocol::ReviewRole::survivor, ""}}));
  // The probe runs as a separate process without the session bus, so it signs with a different
  // device key.
  auto probe = testing::RunKeysProbe({BaseAddress(), "Zed"}, {kNoBus});
  ASSERT_EQ(probe.exitCode, 0) << probe.values["error"] << probe.standardError;
  auto keys = security::GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  EXPECT_NE(probe.values["public_key"], security::ToHex(keys->PublicKey));

  // The saved match belongs to the saving device, so the probe's history is empty.
  EXPECT_EQ(decodeOrFail<protocol::HistoryResponse>(probe.values["games"]).Total, 0);
  auto zed = decodeOrFail<protocol::PlayerInfo>(probe.values["player"]);
  ASSERT_EQ(zed.SurvivorReviews.size(), 1u);
  EXPECT_FALSE(zed.SurvivorReviews[0].IsMyReview);
  // The review belongs to another device, but the probe still sees it and its average.
  EXPECT_EQ(zed.AvgRatingSurvivor, 5);
}

TEST_F(ServiceTest, RefusedInputComesBackAsApiError) {
  // The service refuses a rating of 9 with status 400.
  auto saved = m_client->SaveMatch({"Zed"}, "Kil", "Me", {{"Zed", 9, "", protocol::ReviewRole::survivor, ""}});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message().starts_with("api error: 400 - ")) << saved.error().message();
}

TEST_F(ServiceTest, BannedHardwareIdGivesBannedError) {
  auto keys = security::GetOrGenerateKeys();
  ASSERT_TRUE(keys);
  ASSERT_TRUE(m_client->LookUpPlayer("Zed"));
  // The ban applies to this device's hardware id in the same database that the service uses.
  Admin({"ban", "--hardware-id", keys->HardwareID});
  // An ASSERT inside the lambda returns only from the lambda, so the later requests still run.
  auto expectBanned = [](const auto& result) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::banned);
    EXPECT_EQ(result.error().message(), "Hardware ID banned");
  };
  expectBanned(m_client->LookUpPlayer("Zed"));
  expectBanned(m_client->SaveMatch({"Zed"}, "Kil", "Me", {}));
  expectBanned(m_client->MatchHistory(1, 10));
  // Unbanning the same id lets requests succeed again.
  Admin({"unban", "--hardware-id", keys->HardwareID});
  EXPECT_TRUE(m_client->MatchHistory(1, 10));
}

}  // namespace
}  // namespace quelbo::reviews
