#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "storage/devices.hpp"
#include "storage/games.hpp"
#include "storage/migrations.hpp"
#include "storage/players.hpp"
#include "storage/postgres.hpp"
#include "storage/rows.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::service::storage {
namespace {

using std::chrono::seconds;

class SqliteStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = sql::Open("sqlite:" + (m_dir / "nested/folder/q.db").string(), 4);
    ASSERT_TRUE(opened) << opened.error().message();
    m_database = std::move(*opened);
    auto migrated = Migrate(*m_database);
    ASSERT_TRUE(migrated) << migrated.error().message();
  }

  int64_t admit(std::string_view key, std::string_view hardware, std::string_view requestKey) {
    auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
    auto id = Admit(*m_database, {key, hardware, requestKey, now + seconds(300)}, now);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }

  testing::TempDir m_dir;
  std::unique_ptr<sql::Database> m_database;
};

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');
const std::string kHardware(64, 'c');

TEST_F(SqliteStorage, MigratesOnceAndRefusesASchemaFromANewerService) {
  ASSERT_TRUE(Migrate(*m_database));  // a second run changes nothing
  auto reopened = sql::Open("sqlite:" + (m_dir / "nested/folder/q.db").string(), 1);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE((*reopened)->Transact(sql::Access::write, [](sql::Connection& connection) -> Status {
    int64_t future = LatestSchemaVersion() + 1;
    TRY(connection.Run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)", {future, future}));
    return {};
  }));
  auto refused = Migrate(**reopened);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("newer than this service"), std::string::npos) << refused.error().message();
}

TEST_F(SqliteStorage, AdmitsADeviceOnceRefusesReplaysAndHonoursBans) {
  int64_t first = admit(kKeyA, kHardware, "request-1");
  EXPECT_GT(first, 0);
  EXPECT_EQ(admit(kKeyA, kHardware, "request-2"), first);
  EXPECT_NE(admit(kKeyB, kHardware, "request-3"), first);

  auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  auto replay = Admit(*m_database, {kKeyA, kHardware, "request-1", now + seconds(300)}, now);
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().kind(), ErrorKind::unauthenticated);
  // Once expired, a request key is cleared away and no longer remembered.
  auto later = now + seconds(301);
  EXPECT_TRUE(Admit(*m_database, {kKeyA, kHardware, "request-1", later + seconds(300)}, later));

  ASSERT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, true), true);
  EXPECT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, true), false);
  auto banned = Admit(*m_database, {kKeyB, kHardware, "request-4", now + seconds(300)}, now);
  ASSERT_FALSE(banned);
  EXPECT_EQ(banned.error().kind(), ErrorKind::banned);
  ASSERT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, false), true);
  EXPECT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, false), false);
  EXPECT_GT(admit(kKeyB, kHardware, "request-4"), 0);
}

TEST_F(SqliteStorage, AdmitsRequestsWithoutARequestKeyKeepingTheDeviceRecordAndBans) {
  int64_t first = admit(kKeyA, kHardware, "");
  EXPECT_GT(first, 0);
  EXPECT_EQ(admit(kKeyA, kHardware, ""), first);
  EXPECT_EQ(admit(kKeyA, kHardware, "request-1"), first);

  // A new hardware id under the same key is recorded, so that banning it reaches the device.
  const std::string otherHardware(64, 'd');
  EXPECT_EQ(admit(kKeyA, otherHardware, ""), first);
  std::string stored;
  ASSERT_TRUE(m_database->Read([&](sql::Connection& connection) -> Status {
    TRY(connection.Run("SELECT hardware_id FROM devices WHERE id = ?", {first},
                       [&](const sql::Row& row) { stored = row.Text(0); }));
    return {};
  }));
  EXPECT_EQ(stored, otherHardware);

  auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  for (auto [target, value] :
       {std::pair{BanTarget::publicKey, kKeyA}, std::pair{BanTarget::hardwareId, otherHardware}}) {
    ASSERT_EQ(SetBan(*m_database, target, value, true), true);
    auto banned = Admit(*m_database, {kKeyA, otherHardware, "", now + seconds(300)}, now);
    ASSERT_FALSE(banned);
    EXPECT_EQ(banned.error().kind(), ErrorKind::banned);
    ASSERT_EQ(SetBan(*m_database, target, value, false), true);
  }
  EXPECT_EQ(admit(kKeyA, otherHardware, ""), first);
}

TEST_F(SqliteStorage, ReviewListsHoldTheNewest100WhileAveragesCoverAll) {
  int64_t device = admit(kKeyA, kHardware, "request-1");
  auto start = Micros(std::chrono::seconds(1'800'000'000));
  for (int i = 0; i <= 100; ++i) {
    protocol::SaveGameRequest game{
        .Survivors = {"Zed"},
        .Reviews = std::vector<protocol::ReviewReq>{
            {.Nickname = "Zed", .Rating = i == 0 ? 1 : 5, .Role = protocol::ReviewRole::survivor}}};
    auto saved = SaveGame(*m_database, device, game, start + std::chrono::minutes(i));
    ASSERT_TRUE(saved) << saved.error().message();
  }
  auto found = FindPlayers(*m_database, {"ZED"}, device);
  ASSERT_TRUE(found) << found.error().message();
  const auto& player = found->at("ZED");
  ASSERT_TRUE(player);
  ASSERT_EQ(player->SurvivorReviews.size(), 100u);
  EXPECT_EQ(player->SurvivorReviews.front().CreatedAt,
            FromMicros((start + std::chrono::minutes(100)).time_since_epoch().count()));
  EXPECT_EQ(player->SurvivorReviews.back().Rating, 5);  // the oldest (rating 1) fell off the list
  EXPECT_DOUBLE_EQ(player->AvgRatingSurvivor, 501.0 / 101.0);
  EXPECT_EQ(player->AvgRatingKiller, 0);
  EXPECT_TRUE(player->KillerReviews.empty());
}

TEST_F(SqliteStorage, LooksUpAHundredPlayersAtOnceEachWithItsOwnReviews) {
  int64_t device = admit(kKeyA, kHardware, "request-1");
  std::vector<std::string> asked;
  for (int i = 0; i < 100; ++i) {
    std::string killer = fmt::format("Killer{}", i);
    protocol::SaveGameRequest game{
        .Killer = killer,
        .Reviews = std::vector<protocol::ReviewReq>{
            {.Nickname = killer, .Rating = 1 + i % 5, .Role = protocol::ReviewRole::killer}}};
    ASSERT_TRUE(SaveGame(*m_database, device, game, Micros(std::chrono::seconds(1'800'000'000 + i))));
    asked.push_back(text::ToUpper(killer));
  }
  auto found = FindPlayers(*m_database, asked, device);
  ASSERT_TRUE(found) << found.error().message();
  for (int i = 0; i < 100; ++i) {
    const auto& player = found->at(asked[static_cast<size_t>(i)]);
    ASSERT_TRUE(player) << asked[static_cast<size_t>(i)];
    ASSERT_EQ(player->KillerReviews.size(), 1u);
    EXPECT_EQ(player->KillerReviews[0].Nickname, fmt::format("Killer{}", i));
    EXPECT_EQ(player->AvgRatingKiller, 1 + i % 5);
    EXPECT_TRUE(player->SurvivorReviews.empty());
  }
}

TEST(NumberPlaceholders, NumbersMarksOutsideQuotesOnly) {
  EXPECT_EQ(sql::NumberPlaceholders("SELECT a FROM t WHERE b = ? AND c = '?' AND d = ?"),
            "SELECT a FROM t WHERE b = $1 AND c = '?' AND d = $2");
}

}  // namespace
}  // namespace quelbo::service::storage
