// The look-up's look-alike match on both storage backends: a name read with a digit for a
// letter (or the like) still finds the player the service knows.
#include <gtest/gtest.h>

#include "postgres_cluster.hpp"
#include "storage/devices.hpp"
#include "storage/games.hpp"
#include "storage/migrations.hpp"
#include "storage/players.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::service::storage {
namespace {

using std::chrono::seconds;

// The storage backend a test instance runs against.
enum class Backend { sqlite, postgres };

class LookalikeLookup : public ::testing::TestWithParam<Backend> {
 protected:
  // Shuts down the shared PostgreSQL cluster once every test in the suite has run.
  static void TearDownTestSuite() { s_cluster.reset(); }

  // SQLite tests use a file in their own temporary directory. PostgreSQL tests start the cluster
  // on first need, share it, and each gets a fresh database numbered from s_databases, so no test
  // sees another's rows.
  void SetUp() override {
    std::string url = "sqlite:" + (m_dir.path() / "q.db").string();
    if (GetParam() == Backend::postgres) {
      if (!s_cluster) {
        auto started = testing::PostgresCluster::Start();
        ASSERT_TRUE(started) << started.error().message();
        s_cluster = std::move(*started);
      }
      auto created = s_cluster->CreateDatabase(fmt::format("lookalike{}", ++s_databases));
      ASSERT_TRUE(created) << created.error().message();
      url = *created;
    }
    auto opened = sql::Open(url, 2);
    ASSERT_TRUE(opened) << opened.error().message();
    m_database = std::move(*opened);
    // The schema must be migrated before a device can be recorded.
    ASSERT_TRUE(Migrate(*m_database));
    auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
    // One device is registered, and its id owns every match that review saves.
    const std::string key(64, 'a'), hardware(64, 'c');
    const Identity device{key, hardware};
    auto standing = CheckStanding(*m_database, device);
    ASSERT_TRUE(standing);
    auto id = RecordDevice(*m_database, device, *standing, now);
    ASSERT_TRUE(id);
    m_device = *id;
  }

  // Saves `count` matches, each with one survivor review of `nickname`.
  void review(const std::string& nickname, int count) {
    for (int i = 0; i < count; ++i) {
      protocol::SaveGameRequest game{.Survivors = {nickname},
                                     .Reviews = std::vector<protocol::ReviewReq>{
                                         {.Nickname = nickname, .Rating = 4, .Role = protocol::ReviewRole::survivor}}};
      // Each save gets a time one second after the previous one, counted from 1,800,000,000
      // seconds.
      const auto at = Micros(seconds(1'800'000'000 + m_saves));
      // The zero-padded 128-digit counter differs for every save and is paired with a time 300
      // seconds after the save time.
      auto saved = SaveGame(*m_database, m_device, game, at,
                            {fmt::format("{:0128}", ++m_saves), std::chrono::floor<seconds>(at) + seconds(300)});
      ASSERT_TRUE(saved) << saved.error().message();
    }
  }

  protocol::PlayersReply lookUp(const std::vector<std::string>& nicknames) {
    auto found = FindPlayers(*m_database, nicknames, m_device);
    // A failed look-up is recorded as a non-fatal failure and an empty reply is returned, so the
    // checks that follow fail without crashing.
    EXPECT_TRUE(found) << found.error().message();
    return found.value_or(protocol::PlayersReply{});
  }

  static inline std::unique_ptr<testing::PostgresCluster> s_cluster;
  static inline int s_databases = 0;
  quelbo::testing::TempDir m_dir;
  std::unique_ptr<sql::Database> m_database;
  int64_t m_device = 0;
  int m_saves = 0;
};

TEST_P(LookalikeLookup, ExactFirstThenOneOrSeveralLookalikesThenNone) {
  // Two players look alike under different spellings and have 3 and 1 reviews; a third has 2.
  review("C0ldBl00d", 3);
  review("ColdBlood", 1);
  review("Iron_Il", 2);
  // The four names are an exact match in another letter case, a look-alike of two players, a
  // look-alike of one player and a name matching nobody.
  auto reply = lookUp({"COLDBLOOD", "COLDBL0OD", "IRON_!!", "NOBODY"});

  // Exact beats the better-reviewed look-alike.
  const auto& exact = reply.at("COLDBLOOD");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->Nickname, "COLDBLOOD");
  // An exact match echoes the name as asked and leaves ReadAs empty.
  EXPECT_EQ(exact->ReadAs, "");
  EXPECT_FALSE(exact->Ambiguous);
  EXPECT_EQ(exact->SurvivorReviews.size(), 1u);

  // Several look-alikes: the most reviewed answers, the other is a candidate.
  const auto& several = reply.at("COLDBL0OD");
  ASSERT_TRUE(several);
  EXPECT_EQ(several->Nickname, "C0ldBl00d");
  EXPECT_EQ(several->ReadAs, "COLDBL0OD");
  EXPECT_TRUE(several->Ambiguous);
  EXPECT_EQ(several->Candidates, std::vector<std::string>{"ColdBlood"});
  // C0ldBl00d answers because it has 3 reviews against ColdBlood's 1.
  EXPECT_EQ(several->SurvivorReviews.size(), 3u);

  // One look-alike answers, marked with the name read.
  const auto& one = reply.at("IRON_!!");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Nickname, "Iron_Il");
  EXPECT_EQ(one->ReadAs, "IRON_!!");
  EXPECT_FALSE(one->Ambiguous);
  EXPECT_TRUE(one->Candidates.empty());
  EXPECT_EQ(one->SurvivorReviews.size(), 2u);

  EXPECT_FALSE(reply.at("NOBODY"));
}

TEST_P(LookalikeLookup, PlayersStoredBeforeTheKeyExistedAreBackfilled) {
  review("S5nake5", 1);
  // The database as the previous schema left it: no look-alike key at all.
  ASSERT_TRUE(m_database->Transact(sql::Access::write, [&](sql::Connection& connection) -> Status {
    // Drops the index before the column it covers.
    TRY(connection.RunScript("DROP INDEX players_by_lookalike_key; ALTER TABLE players DROP COLUMN lookalike_key"));
    // Deleting the latest version's row makes Migrate run that step again on a database that
    // already has players.
    TRY(connection.Run("DELETE FROM schema_migrations WHERE version = ?", {int64_t(LatestSchemaVersion())}));
    return {};
  }));
  // The rerun must fill in the key for rows stored before it existed.
  ASSERT_TRUE(Migrate(*m_database));
  // "SSNAKES" can only find "S5nake5" through the backfilled key, with each 5 read as S.
  const auto reply = lookUp({"SSNAKES"});
  ASSERT_TRUE(reply.at("SSNAKES"));
  EXPECT_EQ(reply.at("SSNAKES")->Nickname, "S5nake5");
}

// Gives each instantiation a readable backend name in the test output.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "sqlite" : "postgres";
}
INSTANTIATE_TEST_SUITE_P(Sqlite, LookalikeLookup, ::testing::Values(Backend::sqlite), backendName);
INSTANTIATE_TEST_SUITE_P(Postgres, LookalikeLookup, ::testing::Values(Backend::postgres), backendName);

}  // namespace
}  // namespace quelbo::service::storage
