/*
 * Tests the storage layer on a fresh SQLite database, which the SqliteStorage fixture opens and
 * migrates to the latest schema, plus a few pure helpers. The fixture helpers follow the request
 * path. tryAdmit checks a device's ban standing and then records it. remember stores a signature
 * for replay refusal inside a write transaction. save stores a match under a new unique signature.
 * count reads one integer. The tests cover migrations, bans spreading across linked keys and
 * hardware ids, replay memory, review list caps, averages and paging, re-indexing of match
 * players, shared rate buckets and release digests.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/text.hpp"
#include "storage/buckets.hpp"
#include "storage/devices.hpp"
#include "storage/games.hpp"
#include "storage/migrations.hpp"
#include "storage/players.hpp"
#include "storage/postgres.hpp"
#include "storage/releases.hpp"
#include "storage/rows.hpp"
#include "support/temp_dir.hpp"

namespace quelbo::service::storage {
namespace {

using std::chrono::seconds;

class SqliteStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The nested folders do not exist in the fresh temporary directory, so a successful open shows
    // that missing parent folders get created.
    auto opened = sql::Open("sqlite:" + (m_dir / "nested/folder/q.db").string(), 4);
    ASSERT_TRUE(opened) << opened.error().message();
    m_database = std::move(*opened);
    auto migrated = Migrate(*m_database);
    ASSERT_TRUE(migrated) << migrated.error().message();
  }

  // Admits a device as a signed request does: its standing, then its record.
  Result<int64_t>
  tryAdmit(std::string_view key, std::string_view hardware,
           std::chrono::sys_seconds now = std::chrono::floor<seconds>(std::chrono::system_clock::now())) {
    // Standing is checked first, so a banned device fails before any record is written;
    // RecordDevice then receives that standing and the time.
    TRY_ASSIGN(Standing standing, CheckStanding(*m_database, {key, hardware}));
    return RecordDevice(*m_database, {key, hardware}, standing, now);
  }
  int64_t admit(std::string_view key, std::string_view hardware) {
    auto id = tryAdmit(key, hardware);
    EXPECT_TRUE(id) << id.error().message();
    return id.value_or(0);
  }
  Status remember(std::string_view signature, std::chrono::sys_seconds now) {
    return m_database->Transact(sql::Access::write, [&](sql::Connection& connection) {
      // The signature stays remembered until 300 seconds past now, the width of the verifier's
      // clock window.
      return RefuseReplay(connection, {signature, now + seconds(300)}, now);
    });
  }
  int64_t save(int64_t device, const protocol::SaveGameRequest& game, Micros at) {
    auto saved =
        SaveGame(*m_database, device, game, at, {nextSignature(), std::chrono::floor<seconds>(at) + seconds(300)});
    EXPECT_TRUE(saved) << saved.error().message();
    return saved.value_or(0);
  }
  // Zero-padded to 128 digits, the length of a hex signature, and unique per call; for example,
  // the third call gives 127 zeros followed by "3".
  std::string nextSignature() { return fmt::format("{:0128}", ++m_signatures); }
  int64_t count(std::string_view query) {
    // -1 is returned when the query yields no value or fails, so it can never be mistaken for a
    // real count of zero.
    int64_t value = -1;
    EXPECT_TRUE(m_database->Read([&](sql::Connection& connection) -> Status {
      TRY_ASSIGN(auto found, sql::QueryInt(connection, query, {}));
      value = found.value_or(-1);
      return {};
    }));
    return value;
  }

  testing::TempDir m_dir;
  std::unique_ptr<sql::Database> m_database;
  int m_signatures = 0;
};

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');
const std::string kHardware(64, 'c');

TEST_F(SqliteStorage, MigratesOnceAndRefusesASchemaFromANewerService) {
  ASSERT_TRUE(Migrate(*m_database));  // a second run changes nothing
  auto reopened = sql::Open("sqlite:" + (m_dir / "nested/folder/q.db").string(), 1);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE((*reopened)->Transact(sql::Access::write, [](sql::Connection& connection) -> Status {
    // One version past the newest this build knows makes the database look migrated by a later
    // service, which Migrate must refuse.
    int64_t future = LatestSchemaVersion() + 1;
    TRY(connection.Run("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)", {future, future}));
    return {};
  }));
  auto refused = Migrate(**reopened);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("newer than this service"), std::string::npos) << refused.error().message();
}

TEST_F(SqliteStorage, AdmitsADeviceOnceAndHonoursBans) {
  int64_t first = admit(kKeyA, kHardware);
  EXPECT_GT(first, 0);
  // Admitting the same key and hardware again returns the existing device id. A new key on the
  // same hardware gets a row of its own.
  EXPECT_EQ(admit(kKeyA, kHardware), first);
  EXPECT_NE(admit(kKeyB, kHardware), first);

  // SetBan returns whether anything changed: true for the first ban or unban, false when repeated.
  ASSERT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, true), true);
  EXPECT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, true), false);
  auto banned = tryAdmit(kKeyB, kHardware);
  ASSERT_FALSE(banned);
  EXPECT_EQ(banned.error().kind(), ErrorKind::banned);
  ASSERT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, false), true);
  EXPECT_EQ(SetBan(*m_database, BanTarget::hardwareId, kHardware, false), false);
  EXPECT_GT(admit(kKeyB, kHardware), 0);
}

TEST_F(SqliteStorage, RemembersASignatureUntilItExpiresAndOnlyWithTheWorkItCameWith) {
  auto now = std::chrono::floor<seconds>(std::chrono::system_clock::now());
  std::string signature = nextSignature();
  ASSERT_TRUE(remember(signature, now));
  // The same signature inside its lifetime is refused as a replay.
  auto replay = remember(signature, now);
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().kind(), ErrorKind::unauthenticated);
  EXPECT_EQ(replay.error().message(), "replayed request signature");
  // Once expired, a signature is cleared away and no longer remembered.
  EXPECT_TRUE(remember(signature, now + seconds(301)));

  // A save that fails stores neither the match nor its signature, so it can be sent again.
  int64_t device = admit(kKeyA, kHardware);
  // All three saves below use one signature. The failed save rolls back together with its match,
  // so the signature stays unused. The second save succeeds, and the third is refused as a replay.
  std::string again = nextSignature();
  protocol::SaveGameRequest game{.Survivors = {"Zed"},
                                 .Reviews = std::vector<protocol::ReviewReq>{
                                     {.Nickname = "Zed", .Rating = 9, .Role = protocol::ReviewRole::survivor}}};
  Micros at(std::chrono::seconds(now.time_since_epoch().count()));
  ASSERT_FALSE(SaveGame(*m_database, device, game, at, {again, now + seconds(300)}));  // the rating breaks a CHECK
  // No match row survives the failed save.
  EXPECT_EQ(count("SELECT COUNT(*) FROM games"), 0);
  game.Reviews->front().Rating = 4;
  EXPECT_TRUE(SaveGame(*m_database, device, game, at, {again, now + seconds(300)}));
  auto twice = SaveGame(*m_database, device, game, at, {again, now + seconds(300)});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind(), ErrorKind::unauthenticated);
  EXPECT_EQ(count("SELECT COUNT(*) FROM games"), 1);
}

TEST_F(SqliteStorage, ABanReachesEveryKeyAndHardwareIdLinkedToTheBannedOne) {
  const std::string hardware1(64, '1'), hardware2(64, '2'), hardware3(64, '3');
  admit(kKeyA, hardware1);
  admit(kKeyA, hardware2);  // the same key on another machine
  admit(kKeyB, hardware3);
  struct Case {
    std::string name;
    BanTarget target;
    std::string value;
    std::string key, hardware;  // an arrival
    bool banned;
  };
  // Each case bans one value, checks one arrival, then unbans, so the cases stay independent.
  // hardware1 and hardware2 are linked through kKeyA, while kKeyB and hardware3 are linked only to
  // each other. So a ban reaches an arrival only through kKeyA's links.
  std::vector<Case> cases = {
      {"key banned, new hardware id", BanTarget::publicKey, kKeyA, kKeyA, std::string(64, '9'), true},
      {"key banned, new key on its hardware", BanTarget::publicKey, kKeyA, std::string(64, 'f'), hardware2, true},
      {"hardware banned, its key on new hardware", BanTarget::hardwareId, hardware1, kKeyA, hardware3, true},
      {"hardware banned, new key on it", BanTarget::hardwareId, hardware1, std::string(64, 'f'), hardware1, true},
      {"hardware banned, unrelated device", BanTarget::hardwareId, hardware1, kKeyB, hardware3, false},
      {"key banned, fresh key and hardware", BanTarget::publicKey, kKeyA, std::string(64, 'e'), std::string(64, '8'),
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_EQ(SetBan(*m_database, test.target, test.value, true), true);
    auto standing = CheckStanding(*m_database, {test.key, test.hardware});
    // Only an error of kind banned counts as banned; success or any other error counts as not
    // banned.
    EXPECT_EQ(!standing && standing.error().kind() == ErrorKind::banned, test.banned);
    ASSERT_EQ(SetBan(*m_database, test.target, test.value, false), true);
  }
}

TEST_F(SqliteStorage, ReviewListsHoldTheNewest100WhileAveragesCoverAll) {
  int64_t device = admit(kKeyA, kHardware);
  auto start = Micros(std::chrono::seconds(1'800'000'000));
  // 101 matches, a minute apart. The first rates 1 and the other 100 rate 5, so the average is (1
  // + 100 × 5) / 101 = 501/101. The newest-100 list drops only that first review.
  for (int i = 0; i <= 100; ++i) {
    protocol::SaveGameRequest game{
        .Survivors = {"Zed"},
        .Reviews = std::vector<protocol::ReviewReq>{
            {.Nickname = "Zed", .Rating = i == 0 ? 1 : 5, .Role = protocol::ReviewRole::survivor}}};
    ASSERT_GT(save(device, game, start + std::chrono::minutes(i)), 0);
  }
  // Asking for "ZED" finds reviews saved under "Zed", so names match regardless of case. The
  // result is keyed by the name as asked.
  auto found = FindPlayers(*m_database, {"ZED"}, device);
  ASSERT_TRUE(found) << found.error().message();
  const auto& player = found->at("ZED");
  ASSERT_TRUE(player);
  ASSERT_EQ(player->SurvivorReviews.size(), 100u);
  // Newest first: the front is the last save, at start plus 100 minutes.
  EXPECT_EQ(player->SurvivorReviews.front().CreatedAt,
            FromMicros((start + std::chrono::minutes(100)).time_since_epoch().count()));
  EXPECT_EQ(player->SurvivorReviews.back().Rating, 5);  // the oldest (rating 1) fell off the list
  EXPECT_DOUBLE_EQ(player->AvgRatingSurvivor, 501.0 / 101.0);
  // With no killer reviews, the average is 0 and the list is empty.
  EXPECT_EQ(player->AvgRatingKiller, 0);
  EXPECT_TRUE(player->KillerReviews.empty());
}

TEST_F(SqliteStorage, LooksUpAHundredPlayersAtOnceEachWithItsOwnReviews) {
  int64_t device = admit(kKeyA, kHardware);
  std::vector<std::string> asked;
  for (int i = 0; i < 100; ++i) {
    std::string killer = fmt::format("Killer{}", i);
    protocol::SaveGameRequest game{
        .Killer = killer,
        .Reviews = std::vector<protocol::ReviewReq>{
            {.Nickname = killer, .Rating = 1 + i % 5, .Role = protocol::ReviewRole::killer}}};
    ASSERT_GT(save(device, game, Micros(std::chrono::seconds(1'800'000'000 + i))), 0);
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

TEST_F(SqliteStorage, ALookUpOfManyPlayersSharesTheReviewBudgetAndPagesReachTheRest) {
  int64_t device = admit(kKeyA, kHardware);
  auto start = Micros(std::chrono::seconds(1'800'000'000));
  // 30 matches. Zed's rating cycles 1 to 5 (average 3) with comment i, and Kil always gets 3.
  for (int i = 0; i < 30; ++i) {
    protocol::SaveGameRequest game{.Survivors = {"Zed"},
                                   .Killer = "Kil",
                                   .Reviews = std::vector<protocol::ReviewReq>{
                                       {.Nickname = "Zed",
                                        .Rating = 1 + i % 5,
                                        .Comment = std::to_string(i),
                                        .Role = protocol::ReviewRole::survivor},
                                       {.Nickname = "Kil", .Rating = 3, .Role = protocol::ReviewRole::killer}}};
    ASSERT_GT(save(device, game, start + std::chrono::minutes(i)), 0);
  }
  // Few players keep the whole list; many share the budget; the averages cover all.
  for (auto [players, want] : {std::pair{1, 30}, std::pair{5, 30}, std::pair{100, 5}}) {
    SCOPED_TRACE(players);
    std::vector<std::string> asked = {"zed"};
    for (int i = 1; i < players; ++i) asked.push_back(fmt::format("Other{}", i));
    auto found = FindPlayers(*m_database, asked, device);
    ASSERT_TRUE(found) << found.error().message();
    const auto& zed = found->at("zed");
    ASSERT_TRUE(zed);
    ASSERT_EQ(zed->SurvivorReviews.size(), static_cast<size_t>(want));
    EXPECT_EQ(zed->SurvivorReviews.front().Comment, "29");
    EXPECT_DOUBLE_EQ(zed->AvgRatingSurvivor, 3);
  }

  // Page 2 at 20 per page holds only the last 10 of the 30 reviews. Total counts every review
  // whatever the page. IsMyReview is set because the asking device wrote them.
  auto page = ListPlayerReviews(*m_database, "ZED", "survivor", 2, 20, device);
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->Total, 30);
  ASSERT_EQ(page->Reviews.size(), 10u);
  EXPECT_EQ(page->Reviews.front().Comment, "9");  // newest first: 29..10 on page 1
  EXPECT_EQ(page->Reviews.back().Comment, "0");
  EXPECT_TRUE(page->Reviews.front().IsMyReview);
  // A page size of 50 exceeds the 30 killer reviews, so one page returns them all, and "kil"
  // matches "Kil" regardless of case.
  auto killer = ListPlayerReviews(*m_database, "kil", "killer", 1, 50, device);
  ASSERT_TRUE(killer);
  EXPECT_EQ(killer->Total, 30);
  EXPECT_EQ(killer->Reviews.size(), 30u);
  // An unknown name and a name with a trailing newline both match nothing. Each gives an empty
  // page rather than an error.
  for (std::string_view nobody : {"Nobody", "Zed\n"}) {
    auto empty = ListPlayerReviews(*m_database, nobody, "survivor", 1, 50, device);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Total, 0);
    EXPECT_TRUE(empty->Reviews.empty());
  }
}

// Matches saved before their players were recorded get them when the schema moves on:
// survivors, killer and reviewed players, under their keys, each once per match.
TEST_F(SqliteStorage, MatchesSavedBeforePlayersWereRecordedAreIndexedOnce) {
  int64_t device = admit(kKeyA, kHardware);
  auto at = Micros(std::chrono::seconds(1'800'000'000));
  // "Zed" and "ZED" count as one player and the empty name adds none, so this match indexes Zed
  // and Kil. The next one indexes Ann and the reviewed "zed", four rows in all.
  save(device, {.Survivors = {"Zed", "ZED", ""}, .Killer = "Kil"}, at);
  save(device,
       {.Survivors = {"Ann"},
        .Reviews =
            std::vector<protocol::ReviewReq>{
                {.Nickname = "zed", .Rating = 1, .Comment = "afk", .Role = protocol::ReviewRole::survivor}}},
       at + std::chrono::minutes(1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM game_players"), 4);
  ASSERT_TRUE(m_database->Transact(sql::Access::write, [](sql::Connection& connection) -> Status {
    // Removing the first match's rows leaves it as if saved before players were indexed.
    TRY(connection.Run("DELETE FROM game_players WHERE game_id = (SELECT MIN(id) FROM games)", {}));
    return {};
  }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM game_players"), 2);
  // The first run restores the two missing rows; the second finds nothing to add, so re-indexing
  // never duplicates.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(m_database->Transact(sql::Access::write, IndexGamePlayers));
    EXPECT_EQ(count("SELECT COUNT(*) FROM game_players"), 4);
  }
  // Counts matches the device shared with each asked name, matched regardless of case. zEd was in
  // both matches, and the device's latest review of it is "afk". Kil was in one match and was
  // never reviewed.
  auto met = FindMetBefore(*m_database, device, {"zEd", "kil"});
  ASSERT_TRUE(met) << met.error().message();
  ASSERT_TRUE(met->at("zEd"));
  EXPECT_EQ(met->at("zEd")->Matches, 2);
  EXPECT_EQ(met->at("zEd")->MyLastReview->Comment, "afk");
  EXPECT_EQ(met->at("kil")->Matches, 1);
  EXPECT_FALSE(met->at("kil")->MyLastReview);
}

TEST(ReviewListCap, SharesTheBudgetFromOneToTheListCap) {
  struct Case {
    size_t players;
    int64_t want;
  };
  // Up to 5 players get the full 100. From 6 players the share shrinks, to 83 for 6 and 5 for 100,
  // but it never falls below 1, as 1000 players show. Zero players also get 100.
  for (Case test : {Case{0, 100}, Case{1, 100}, Case{5, 100}, Case{6, 83}, Case{100, 5}, Case{1000, 1}}) {
    EXPECT_EQ(ReviewListCap(test.players), test.want) << test.players;
  }
}

TEST_F(SqliteStorage, SharedBucketsSpendABurstPerKeyAndKind) {
  // A rate of 1/3600 per second refills one token an hour, and a burst of 2 lets two takes pass at
  // once. Take returns nullopt when allowed, or else the wait until the next token.
  auto limiter = SharedRateLimiter(*m_database, "device", {.perSecond = 1.0 / 3600, .burst = 2});
  auto other = SharedRateLimiter(*m_database, "address", {.perSecond = 1.0 / 3600, .burst = 2});
  auto take = [](auth::RateLimiter& bucket, std::string_view key) {
    auto wait = bucket.Take(key);
    EXPECT_TRUE(wait) << wait.error().message();
    return wait.value_or(std::nullopt);
  };
  EXPECT_EQ(take(*limiter, "a"), std::nullopt);
  EXPECT_EQ(take(*limiter, "a"), std::nullopt);
  auto wait = take(*limiter, "a");
  ASSERT_TRUE(wait);
  EXPECT_GE(*wait, std::chrono::seconds(3590));  // one token an hour
  EXPECT_LE(*wait, std::chrono::seconds(3600));
  EXPECT_NE(take(*limiter, "a"), std::nullopt);  // a refused take spends nothing it has not got
  // Buckets are kept per key and per kind: key "b", and kind "address" with key "a", each start
  // full.
  EXPECT_EQ(take(*limiter, "b"), std::nullopt);
  EXPECT_EQ(take(*other, "a"), std::nullopt);

  // A second limiter on the same database (another instance) sees the same buckets.
  auto sibling = SharedRateLimiter(*m_database, "device", {.perSecond = 1.0 / 3600, .burst = 2});
  EXPECT_NE(take(*sibling, "a"), std::nullopt);
  // A rate of zero means no limit: the take passes even though the shared "device" bucket for "a"
  // is spent.
  auto unlimited = SharedRateLimiter(*m_database, "device", {.perSecond = 0, .burst = 1});
  EXPECT_EQ(take(*unlimited, "a"), std::nullopt);
}

TEST_F(SqliteStorage, SharedBucketsRefillWithTime) {
  auto limiter = SharedRateLimiter(*m_database, "device", {.perSecond = 20, .burst = 1});
  // value_or with 99 seconds turns a storage error into a non-empty wait, so an error can never
  // pass for "allowed".
  EXPECT_EQ(limiter->Take("a").value_or(std::chrono::seconds(99)), std::nullopt);
  EXPECT_NE(limiter->Take("a").value_or(std::nullopt), std::nullopt);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // 20 a second: one back after 50 ms
  EXPECT_EQ(limiter->Take("a").value_or(std::chrono::seconds(99)), std::nullopt);
}

// A release keeps the SHA-256 that the feed announces; one published before releases had
// a digest reads back with none, which clients take for the old form.
TEST_F(SqliteStorage, ReleasesKeepTheirDigestAndOlderOnesHaveNone) {
  // A hand-inserted row with no digest column stands for a release published before digests were
  // kept.
  auto old = m_database->Transact(sql::Access::write, [](sql::Connection& connection) -> Status {
    TRY(connection.Run("INSERT INTO releases (version, file_name, signature, notes, published_at) "
                       "VALUES ('1.0.26', 'quelbo-1.0.26', 'aa', '', 1)",
                       {}));
    return {};
  });
  ASSERT_TRUE(old) << old.error().message();
  ASSERT_TRUE(AddRelease(*m_database, {"1.0.27", "quelbo-1.0.27", "bb", "notes", std::string(64, 'c')}));
  auto latest = LatestRelease(*m_database);
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->version, "1.0.27");
  EXPECT_EQ((*latest)->sha256, std::string(64, 'c'));
  // Found by file name, the old release reads back with an empty digest.
  auto older = FindRelease(*m_database, "quelbo-1.0.26");
  ASSERT_TRUE(older && *older);
  EXPECT_EQ((*older)->sha256, "");
}

TEST(NumberPlaceholders, NumbersMarksOutsideQuotesOnly) {
  // Each ? outside single quotes becomes $1, $2 and so on in order, the PostgreSQL placeholder
  // form. The quoted one is left alone and uses no number.
  EXPECT_EQ(sql::NumberPlaceholders("SELECT a FROM t WHERE b = ? AND c = '?' AND d = ?"),
            "SELECT a FROM t WHERE b = $1 AND c = '?' AND d = $2");
}

}  // namespace
}  // namespace quelbo::service::storage
