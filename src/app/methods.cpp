// The table of methods the page calls: each entry checks and decodes the JSON argument
// array, calls the App and encodes the answer (null for none).
#include <fmt/format.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "app/app.hpp"

namespace quelbo::app {
namespace {

// Tells Result<T> answers apart from plain values so encodeAnswer can unwrap them; Status is
// tested for before this trait is consulted.
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// Turns whatever a bound function returns into JSON. A failed Status or Result passes its error
// on, a successful Status becomes null, a successful Result becomes its value, and any other value
// is encoded directly.
template <class R>
Result<json::Value> encodeAnswer(R&& answer) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, Status>) {
    if (!answer) return Fail(answer.error());
    return json::Value(nullptr);
  } else if constexpr (IsResult<T>::value) {
    if (!answer) return Fail(answer.error());
    return json::ToValue(*answer);
  } else {
    return json::ToValue(answer);
  }
}

// Rejects non-arrays and wrong lengths before any decoding. For example, two arguments sent to a
// one-argument method give "expected 1 argument, got 2"; the plural s is added only when count is
// not 1.
Status checkArgumentCount(const json::Value& arguments, size_t count) {
  if (!arguments.is_array()) return Fail("the arguments must be a JSON array");
  if (arguments.size() != count) {
    return Fail(fmt::format("expected {} argument{}, got {}", count, count == 1 ? "" : "s", arguments.size()));
  }
  return {};
}

template <class T>
Status decodeArgument(const json::Value& json, T& out, size_t index) {
  Status decoded = json::FromValue(json, out);
  // The index counts from 0 internally but is reported counting from 1, so a bad first argument
  // reads "argument 1".
  if (!decoded) return FailWrap(fmt::format("argument {}", index + 1), decoded.error());
  return {};
}

template <class... Args, class F, size_t... I>
Result<json::Value> decodeAndCall(const F& function, const json::Value& arguments, std::index_sequence<I...>) {
  // Every argument type must be default-constructible, because the tuple is value-initialised
  // first and then filled by decoding.
  std::tuple<Args...> values{};
  Status decoded;
  ((decoded = decoded ? decodeArgument(arguments[I], std::get<I>(values), I) : decoded), ...);
  TRY(decoded);
  // Reached only when every argument decoded; the function receives them from the tuple as
  // lvalues, in order.
  return encodeAnswer(function(std::get<I>(values)...));
}

// A page method taking arguments of the given types, in order.
template <class... Args, class F>
Method bind(F function) {
  // The count check uses the explicit type list, so bind with no types makes a method that accepts
  // only an empty array.
  return [function = std::move(function)](const json::Value& arguments) -> Result<json::Value> {
    TRY(checkArgumentCount(arguments, sizeof...(Args)));
    return decodeAndCall<Args...>(function, arguments, std::index_sequence_for<Args...>{});
  };
}

// A page method that rejects every call, whatever its arguments.
Method refuse(std::string reason) {
  // The reason is captured by value, so every call fails with the same text.
  return [reason = std::move(reason)](const json::Value&) -> Result<json::Value> { return Fail(reason); };
}

}  // namespace

// Maps each page method name to a closure that captures this, so the table must not outlive the
// App. Each type list given to bind must match its lambda's parameters in order, because decoded
// values are passed by position.
MethodTable App::Methods() {
  using std::string;
  using Reviews = std::vector<PlayerReviewInput>;
  using Mode = json::Choice<config::DetectionMode>;
  using Engine = json::Choice<config::Engine>;
  return MethodTable{
      {"GetConfig", bind([this] { return GetConfig(); })},
      {"GetCurrentVersion", bind([this] { return GetCurrentVersion(); })},
      {"CheckUpdate", bind([this] { return CheckUpdate(); })},
      {"ApplyUpdate", bind<string>([this](const string& address) { return ApplyUpdate(address); })},
      {"IsPaddleOCRAvailable", bind([this] { return IsPaddleOCRAvailable(); })},
      {"GetKillers", bind([this] { return GetKillers(); })},
      {"UpdateConfig", bind<Mode, string, int64_t, Engine>(
                           [this](const Mode& mode, const string& hotkey, int64_t scale, const Engine& engine) {
                             return UpdateConfig(mode, hotkey, scale, engine);
                           })},
      {"SaveMyNickname", bind<string>([this](const string& nickname) { return SaveMyNickname(nickname); })},
      {"GetMyNickname", bind([this] { return GetMyNickname(); })},
      {"UpdateAlertSettings",
       bind<bool, int64_t>([this](bool on, int64_t threshold) { return UpdateAlertSettings(on, threshold); })},
      {"TriggerManualCapture", bind([this] {
         // TriggerManualCapture returns nothing, so an empty Status is returned and the page
         // receives null.
         TriggerManualCapture();
         return Status{};
       })},
      {"CheckEndgameScreen", bind([this] { return CheckEndgameScreen(); })},
      {"SaveParty", bind([this] { return SaveParty(); })},
      {"UpdatePlayerNickname",
       bind<int64_t, string, string>([this](int64_t card, const string& oldNickname, const string& newNickname) {
         return UpdatePlayerNickname(card, oldNickname, newNickname);
       })},
      {"RescanPlayer", bind<int64_t>([this](int64_t card) { return RescanPlayer(card); })},
      {"GetPlayer", bind<string>([this](const string& nickname) { return GetPlayer(nickname); })},
      {"SaveMatchWithReviews", bind<string, string, Reviews, PlayerReviewInput>(
                                   [this](const string& killer, const string& character, const Reviews& survivors,
                                          const PlayerReviewInput& killerReview) {
                                     return SaveMatchWithReviews(killer, character, survivors, killerReview);
                                   })},
      {"GetGamesHistory", bind<int64_t>([this](int64_t page) { return GetGamesHistory(page); })},
      {"SearchGamesHistory", bind<string, int64_t>([this](const string& nickname, int64_t page) {
         return SearchGamesHistory(nickname, page);
       })},
      {"GetMetBefore",
       bind<std::vector<string>>([this](const std::vector<string>& nicknames) { return GetMetBefore(nicknames); })},
      // Retired: reviews are saved with the match and cannot be changed.
      {"AddReview", refuse("deprecated: use SaveMatchWithReviews")},
      {"UpdateReview", refuse("deprecated: cannot update reviews")},
  };
}

}  // namespace quelbo::app
