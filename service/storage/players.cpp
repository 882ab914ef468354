/*
 * Answers player look-ups. For each asked nickname it finds the stored player under its key, or
 * else a player sharing its look-alike key, with average ratings per role and capped lists of the
 * newest reviews; it also serves pages of one player's reviews. FindPlayers runs in one read
 * transaction. findWithAverages loads every candidate by either key, answerFor picks who answers
 * each nickname, fillReviewLists loads review lists only for the chosen players, and replyFor
 * shapes each reply. ReviewListCap divides a review budget among the players asked.
 */
#include "storage/players.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "nickname.hpp"
#include "protocol/lookalike.hpp"
#include "storage/rows.hpp"
#include "validate.hpp"

namespace quelbo::service::storage {
namespace {

struct RoleTotals {
  int64_t count = 0;
  int64_t sum = 0;
  // A role with no reviews averages 0; for example sum 9 over count 2 gives 4.5.
  double Average() const { return count == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(count); }
};

// A stored player a look-up found, by its nickname key or by its look-alike key.
struct Found {
  // Both keys are kept so answerFor can match nicknames without another query.
  std::string key, lookalike;
  // Summed over both roles; used to rank players that share a look-alike key.
  int64_t reviews = 0;
  protocol::PlayerInfo info;
};

// The players stored under these nickname keys or look-alike keys, by id, with both
// averages over all their reviews (one query, on the two indexed keys).
Status findWithAverages(sql::Connection& connection, const std::vector<std::string>& keys,
                        const std::vector<std::string>& lookalikes, std::map<int64_t, Found>& byId) {
  // Keys come first, then look-alikes, matching the order of the two IN lists.
  std::vector<sql::Param> params(keys.begin(), keys.end());
  params.insert(params.end(), lookalikes.begin(), lookalikes.end());
  std::string query = fmt::format(
      "SELECT players.id, players.nickname_key, players.lookalike_key, players.nickname, reviews.role, "
      "COUNT(reviews.id), SUM(reviews.rating) "
      "FROM players LEFT JOIN reviews ON reviews.player_id = players.id "
      "WHERE players.nickname_key IN ({}) OR players.lookalike_key IN ({}) GROUP BY players.id, reviews.role",
      sql::Placeholders(keys.size()), sql::Placeholders(lookalikes.size()));
  TRY(connection.Run(query, params, [&](const sql::Row& row) {
    // One row per player and role, so a player may arrive twice and its review count adds up
    // across rows.
    Found& player = byId[row.Int(0)];
    player.key = row.Text(1);
    player.lookalike = row.Text(2);
    player.info.Nickname = row.Text(3);
    // A player without reviews comes through the LEFT JOIN with count 0, so its average is 0
    // whatever the sum column holds; its null role is not "killer", so the survivor average is
    // set.
    RoleTotals totals{row.Int(5), row.Int(6)};
    player.reviews += totals.count;
    (row.Text(4) == "killer" ? player.info.AvgRatingKiller : player.info.AvgRatingSurvivor) = totals.Average();
  }));
  return {};
}

// The newest reviews of each player in each role, newest first, read by one statement
// of one capped, index-ordered part per player and role (at most 200 parts, well within
// SQLite's limit on compound statements).
Status fillReviewLists(sql::Connection& connection, const std::vector<int64_t>& ids, std::map<int64_t, Found>& byId,
                       int64_t callerDeviceId, int64_t listCap) {
  // Each part is wrapped in a subquery so that its own ORDER BY and LIMIT apply before UNION ALL
  // joins the parts.
  static const std::string kPart = fmt::format("SELECT * FROM (SELECT {} FROM reviews WHERE player_id = ? AND role = ? "
                                               "ORDER BY created_at DESC, id DESC LIMIT ?) AS part",
                                               kReviewColumns);
  std::string query;
  std::vector<sql::Param> params;
  for (int64_t id : ids) {
    for (std::string_view role : {"killer", "survivor"}) {
      query += query.empty() ? kPart : " UNION ALL " + kPart;
      // Three parameters per part, in placeholder order: player id, role, cap.
      params.insert(params.end(), {id, role, listCap});
    }
  }
  TRY(connection.Run(query, params, [&](const sql::Row& row) {
    protocol::Review review = ReadReview(row, callerDeviceId);
    // Every row's PlayerID is one of ids, which were all taken from byId, so at() finds it.
    protocol::PlayerInfo& player = byId.at(review.PlayerID).info;
    (review.Role == protocol::ReviewRole::killer ? player.KillerReviews : player.SurvivorReviews)
        .push_back(std::move(review));
  }));
  return {};
}

// Who answers for a nickname: the player stored under its key; else, of the players with
// its look-alike key, the one with the most reviews (then the first by name), the others
// listed as candidates; none when neither exists.
struct Answer {
  int64_t id = 0;
  bool exact = false;
  std::vector<int64_t> others;
};

std::optional<Answer> answerFor(std::string_view nickname, const std::map<int64_t, Found>& byId) {
  const std::string key = NicknameKey(nickname), lookalike = protocol::LookalikeKey(nickname);
  std::vector<int64_t> alike;
  for (const auto& [id, player] : byId) {
    // A player under the exact key answers at once, even if look-alike matches were collected
    // before it.
    if (player.key == key) return Answer{id, true, {}};
    if (player.lookalike == lookalike) alike.push_back(id);
  }
  if (alike.empty()) return std::nullopt;
  // Most reviews first, then by stored nickname; for example players with 5 and 3 reviews put the
  // one with 5 first.
  std::sort(alike.begin(), alike.end(), [&](int64_t a, int64_t b) {
    const Found &x = byId.at(a), &y = byId.at(b);
    return x.reviews != y.reviews ? x.reviews > y.reviews : x.info.Nickname < y.info.Nickname;
  });
  return Answer{alike.front(), false, {alike.begin() + 1, alike.end()}};
}

protocol::PlayerInfo replyFor(std::string_view nickname, const Answer& answer, const std::map<int64_t, Found>& byId) {
  protocol::PlayerInfo info = byId.at(answer.id).info;
  if (answer.exact) {
    info.Nickname = nickname;  // answered under the spelling asked
    return info;
  }
  // Nickname stays the stored player's name, while ReadAs carries the spelling that was asked.
  info.ReadAs = nickname;
  info.Ambiguous = !answer.others.empty();
  // Every look-alike player that did not answer is named as a candidate.
  for (int64_t other : answer.others) info.Candidates.push_back(byId.at(other).info.Nickname);
  return info;
}

// Each distinct value of `make` over the storable nicknames.
template <class Make>
std::vector<std::string> distinctKeys(const std::vector<std::string>& nicknames, Make make) {
  std::vector<std::string> keys;
  for (const std::string& nickname : nicknames) {
    if (!IsStorableNickname(nickname)) continue;
    std::string key = make(nickname);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

Result<protocol::PlayersReply> FindPlayers(sql::Database& database, const std::vector<std::string>& nicknames,
                                           int64_t callerDeviceId) {
  // Only nicknames a save may store are asked: the rest were never stored.
  const auto keys = distinctKeys(nicknames, [](std::string_view n) { return NicknameKey(n); });
  // Both key lists come from the same storable nicknames, so the look-alike list is empty exactly
  // when the key list is.
  const auto lookalikes = distinctKeys(nicknames, [](std::string_view n) { return protocol::LookalikeKey(n); });
  protocol::PlayersReply reply;
  auto work = [&](sql::Connection& connection) -> Status {
    std::map<int64_t, Found> byId;
    if (!keys.empty()) TRY(findWithAverages(connection, keys, lookalikes, byId));
    std::map<std::string, Answer> answers;
    std::vector<int64_t> answering;
    for (const std::string& nickname : nicknames) {
      auto answer = IsStorableNickname(nickname) ? answerFor(nickname, byId) : std::nullopt;
      if (!answer) continue;
      // A player answering several nicknames appears once, so its review lists are fetched once.
      if (std::find(answering.begin(), answering.end(), answer->id) == answering.end()) answering.push_back(answer->id);
      // Answers are keyed by the exact spelling; a repeated nickname overwrites with the same
      // answer.
      answers[nickname] = std::move(*answer);
    }
    if (!answering.empty()) {
      // The cap depends on the number of distinct keys asked, not on how many players answered.
      TRY(fillReviewLists(connection, answering, byId, callerDeviceId, ReviewListCap(keys.size())));
    }
    for (const std::string& nickname : nicknames) {
      auto answer = answers.find(nickname);
      reply[nickname] =
          answer == answers.end() ? std::nullopt : std::optional(replyFor(nickname, answer->second, byId));
    }
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return reply;
}

// Each player has two lists, killer and survivor, hence 2 * players; with 3 players the share is
// kLookupReviewBudget / 6, clamped to between 1 and kReviewListCap.
int64_t ReviewListCap(size_t players) {
  if (players == 0) return kReviewListCap;
  auto share = kLookupReviewBudget / static_cast<int64_t>(2 * players);
  return std::clamp<int64_t>(share, 1, kReviewListCap);
}

Result<protocol::ReviewPage> ListPlayerReviews(sql::Database& database, std::string_view nickname,
                                               std::string_view role, int64_t page, int64_t pageSize,
                                               int64_t callerDeviceId) {
  static const std::string kQuery =
      fmt::format("SELECT {} FROM reviews WHERE player_id = (SELECT id FROM players WHERE nickname_key = ?) "
                  "AND role = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?",
                  kReviewColumns);
  protocol::ReviewPage reviews;
  // A non-storable nickname gets an empty page with Total 0 without touching the database.
  if (!IsStorableNickname(nickname)) return reviews;
  std::string key = NicknameKey(nickname);
  auto work = [&](sql::Connection& connection) -> Status {
    // A nickname with no stored player makes the subquery yield no id, so the count is 0 and the
    // page below is empty.
    TRY_ASSIGN(auto total, sql::QueryInt(connection,
                                         "SELECT COUNT(*) FROM reviews WHERE player_id = "
                                         "(SELECT id FROM players WHERE nickname_key = ?) AND role = ?",
                                         {std::string_view(key), role}));
    reviews.Total = total.value_or(0);
    // The offset is (page - 1) * pageSize; page 2 with pageSize 10 skips 10 reviews.
    TRY(connection.Run(kQuery, {std::string_view(key), role, pageSize, (page - 1) * pageSize},
                       [&](const sql::Row& row) { reviews.Reviews.push_back(ReadReview(row, callerDeviceId)); }));
    return {};
  };
  TRY(database.Transact(sql::Access::read, work));
  return reviews;
}

}  // namespace quelbo::service::storage
