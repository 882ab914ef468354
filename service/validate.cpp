/*
 * Checks a match save before anything is stored: party size, every nickname, and each review's
 * rating, role, place in this match, tags and comment, stopping at the first rule broken with a
 * message that names the entry. Reviews are checked one by one, then rejected when a nickname key
 * already has a review in the same role. Every rejection goes through invalid.
 */
#include "validate.hpp"

#include <fmt/format.h>

#include <bitset>
#include <charconv>
#include <set>
#include <utility>

#include "common/text.hpp"
#include "nickname.hpp"

namespace quelbo::service {
namespace {

// Gives every rejection here the kind ErrorKind::invalidInput.
std::unexpected<Error> invalid(std::string message) { return Fail(std::move(message), ErrorKind::invalidInput); }

// Line breaks and tabs belong in a written comment; JSON writes them in two bytes.
constexpr std::string_view kCommentWhiteSpace = "\n\t";

// mayBeEmpty excuses only emptiness: a blank killer or own nickname passes, but the byte limit and
// the control check always apply.
Status checkNickname(std::string_view nickname, std::string_view what, bool mayBeEmpty) {
  if (nickname.empty() && !mayBeEmpty) return invalid(fmt::format("{}: nickname is empty", what));
  if (nickname.size() > kMaxNicknameBytes) {
    return invalid(fmt::format("{}: nickname is longer than {} bytes", what, kMaxNicknameBytes));
  }
  if (HasControlCharacter(nickname)) return invalid(fmt::format("{}: nickname contains a control character", what));
  return {};
}

// Steps by each decoded sequence's length and counts the steps, so the comment limit is in
// characters, not bytes.
size_t countCharacters(std::string_view value) {
  size_t count = 0;
  for (size_t at = 0; at < value.size(); at += static_cast<size_t>(text::DecodeAt(value, at).length)) ++count;
  return count;
}

bool inParty(const protocol::SaveGameRequest& game, const std::string& key) {
  for (const std::string& survivor : game.Survivors) {
    if (NicknameKey(survivor) == key) return true;
  }
  return false;
}

// Order of checks: nickname, rating, role and that the nickname holds it in this match, the role's
// tags, comment length, then comment control characters, of which only line feeds and tabs pass.
Status checkReview(const protocol::SaveGameRequest& game, const protocol::ReviewReq& review, std::string_view what) {
  TRY(checkNickname(review.Nickname, what, false));
  if (review.Rating < 1 || review.Rating > 5) return invalid(fmt::format("{}: rating must be 1 to 5", what));
  std::string key = NicknameKey(review.Nickname);
  if (review.Role == protocol::ReviewRole::survivor) {
    if (!inParty(game, key))
      return invalid(fmt::format("{}: {} is not one of the survivors", what, text::Quote(review.Nickname)));
  } else if (review.Role == protocol::ReviewRole::killer) {
    if (key != NicknameKey(game.Killer))
      return invalid(fmt::format("{}: {} is not the killer", what, text::Quote(review.Nickname)));
  } else {
    return invalid(fmt::format("{}: role must be \"survivor\" or \"killer\"", what));
  }
  if (!ValidTags(review.Tags, protocol::RoleName(review.Role))) {
    return invalid(
        fmt::format("{}: tags must be {} tag numbers, each once, joined by \",\"", what,
                    review.Role == protocol::ReviewRole::survivor ? "survivor (1 to 11)" : "killer (12 to 16)"));
  }
  if (countCharacters(review.Comment) > kMaxCommentCharacters) {
    return invalid(fmt::format("{}: comment is longer than {} characters", what, kMaxCommentCharacters));
  }
  if (HasControlCharacter(review.Comment, kCommentWhiteSpace)) {
    return invalid(fmt::format("{}: comment contains a control character", what));
  }
  return {};
}

}  // namespace

// Scans byte by byte. A C1 control is found as the pair C2 80..9F and is never excused; allowed
// only excuses bytes below 0x20 and 0x7F.
bool HasControlCharacter(std::string_view text, std::string_view allowed) {
  for (size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    // U+0080-U+009F are the two bytes C2 80 to C2 9F in UTF-8.
    bool c1 = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
              static_cast<unsigned char>(text[at + 1]) >= 0x80;
    if (c1) return true;
    if ((byte < 0x20 || byte == 0x7F) && allowed.find(text[at]) == std::string_view::npos) return true;
  }
  return false;
}

bool IsStorableNickname(std::string_view nickname) {
  return !nickname.empty() && nickname.size() <= kMaxNicknameBytes && !HasControlCharacter(nickname);
}

// Any role but "killer" gets 1 to 11. Splitting runs up to the end, so a trailing or doubled comma
// leaves an empty item that fails: "3,7" passes for a survivor, "3," and "3,,7" do not.
bool ValidTags(std::string_view tags, std::string_view role) {
  auto [lowest, highest] = role == "killer" ? std::pair{12, 16} : std::pair{1, 11};
  if (tags.empty()) return true;
  std::bitset<17> seen;
  for (size_t start = 0; start <= tags.size();) {
    size_t end = std::min(tags.find(',', start), tags.size());
    std::string_view item = tags.substr(start, end - start);
    int number = 0;
    auto [last, error] = std::from_chars(item.data(), item.data() + item.size(), number);
    // Digits only, no leading zero: "07" fails though from_chars reads 7.
    bool canonical = !item.empty() && item[0] != '0' && item.find_first_not_of("0123456789") == item.npos;
    // The range tests run before seen.test, so no index above 16 reaches the 17-bit set.
    if (!canonical || error != std::errc() || last != item.data() + item.size() || number < lowest ||
        number > highest || seen.test(static_cast<size_t>(number))) {
      return false;
    }
    seen.set(static_cast<size_t>(number));
    start = end + 1;
  }
  return true;
}

// Messages number entries from 1, so the first survivor is "survivor 1".
Status ValidateSaveGame(const protocol::SaveGameRequest& game) {
  if (game.Survivors.size() > kMaxSurvivors) {
    return invalid(fmt::format("too many survivors: {} (at most {})", game.Survivors.size(), kMaxSurvivors));
  }
  for (size_t i = 0; i < game.Survivors.size(); ++i) {
    TRY(checkNickname(game.Survivors[i], fmt::format("survivor {}", i + 1), false));
  }
  TRY(checkNickname(game.Killer, "killer", true));
  TRY(checkNickname(game.MyNickname, "my_nickname", true));
  if (!game.Reviews) return {};
  // One review per player and role in a match, so that a save cannot stack ratings.
  std::set<std::pair<std::string, protocol::ReviewRole>> reviewed;
  for (size_t i = 0; i < game.Reviews->size(); ++i) {
    const protocol::ReviewReq& review = (*game.Reviews)[i];
    std::string what = fmt::format("review {}", i + 1);
    TRY(checkReview(game, review, what));
    // Keyed by NicknameKey and role: a player may be reviewed once per role, and two spellings
    // sharing a key in one role count as a repeat.
    if (!reviewed.emplace(NicknameKey(review.Nickname), review.Role).second) {
      return invalid(fmt::format("{}: {} is reviewed twice as {}", what, text::Quote(review.Nickname),
                                 protocol::RoleName(review.Role)));
    }
  }
  return {};
}

}  // namespace quelbo::service
