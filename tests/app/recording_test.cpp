// Saving the party and the match, the page's other service calls, and the method table.
#include "app_fixture.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"

namespace quelbo::app::testing {
namespace {

// Runs a method through the table the page uses, with the arguments as a JSON array, and turns an
// error into an "error: " string so one value can be compared.
json::Value call(App& app, std::string_view method, json::Value arguments = json::Value::array()) {
  MethodTable methods = app.Methods();
  Result<json::Value> answer = methods.at(std::string(method))(arguments);
  return answer ? *answer : json::Value("error: " + answer.error().message());
}

TEST_F(AppTest, SavedPartyPausesScansUntilTheMatchIsSaved) {
  StartApp([](config::Config& record) { record.MyNickname = "Meg_Main"; });
  // With no scan yet there is no party, and the failure sends no event.
  EXPECT_EQ(call(*m_app, "SaveParty"), "error: no party to save");
  EXPECT_TRUE(m_shell.Take().empty());

  m_screen->Show(
      {Reading("Meg", "MEG_MAIN"), Reading("Feng", "Bob"), Reading("Nea", "Carol"), Reading("Jake", "Dave")});
  m_app->processScreen();
  m_shell.Take();
  EXPECT_EQ(call(*m_app, "SaveParty"), nullptr);
  EXPECT_EQ(m_shell.Take(),
            (std::vector<Event>{{"party_saved", true}, StatusEvent("Party saved \u2014 auto-detect paused")}));

  m_screen->Show({Reading("Meg", "Somebody")});
  m_app->processScreen();
  // While the party is saved, a scan sends nothing, not even a status.
  EXPECT_TRUE(m_shell.Take().empty());  // paused: not even a status

  // Of the survivors, only BOB is stored: the user's own nickname in another case, the zero rating
  // and the empty nickname are all dropped. The killer review under the user's own nickname is
  // still kept.
  const json::Value survivors = json::Value::parse(R"([
      {"nickname": "meg_main", "rating": 5, "comment": "me", "tags": ""},
      {"nickname": "BOB", "rating": 3, "comment": "", "tags": "1,4"},
      {"nickname": "CAROL", "rating": 0, "comment": "not rated", "tags": ""},
      {"nickname": "", "rating": 2, "comment": "", "tags": ""}])");
  const json::Value killer =
      json::Value::parse(R"({"nickname": "Meg_Main", "rating": 1, "comment": "", "tags": "12"})");
  EXPECT_EQ(call(*m_app, "SaveMatchWithReviews", {"Meg_Main", "The Trapper", survivors, killer}), nullptr);
  // Saving the match clears the lobby and the saved flag, so SaveParty fails again.
  EXPECT_TRUE(m_app->PartySnapshot().lastLobby.empty());
  EXPECT_FALSE(m_app->PartySnapshot().partySaved);
  EXPECT_EQ(call(*m_app, "SaveParty"), "error: no party to save");

  const json::Value history = call(*m_app, "GetGamesHistory", {1});
  ASSERT_EQ(history.at("total"), 1) << history;
  const json::Value& game = history.at("games")[0];
  // The survivor columns hold every nickname of the lobby in upper case, while the killer is
  // stored as typed.
  EXPECT_EQ(game.at("survivor_1"), "MEG_MAIN");  // every lobby nickname, the user's own too
  EXPECT_EQ(game.at("survivor_4"), "DAVE");
  EXPECT_EQ(game.at("killer"), "Meg_Main");
  std::vector<std::pair<std::string, std::string>> reviews;
  for (const auto& review : game.at("reviews")) reviews.emplace_back(review.at("nickname"), review.at("role"));
  std::ranges::sort(reviews);
  EXPECT_EQ(reviews, (std::vector<std::pair<std::string, std::string>>{{"BOB", "survivor"}, {"Meg_Main", "killer"}}));
}

TEST_F(AppTest, KillerReviewNeedsANicknameAndARating) {
  StartApp();
  // A killer with an empty nickname, then one with a zero rating: neither is stored, so each game
  // keeps just its survivor review.
  const char* killers[] = {R"({"nickname": "", "rating": 4})", R"({"nickname": "Trapper_Main", "rating": 0})"};
  for (int i = 0; i < 2; ++i) {
    m_screen->Show({Reading("Feng", "Bob")});
    m_app->processScreen();
    const json::Value survivors = {{{"nickname", "BOB"}, {"rating", 2 + i}}};
    EXPECT_EQ(call(*m_app, "SaveMatchWithReviews", {"", "", survivors, json::Value::parse(killers[i])}), nullptr);
  }
  const json::Value history = call(*m_app, "GetGamesHistory", {1});
  ASSERT_EQ(history.at("total"), 2) << history;
  for (const auto& game : history.at("games")) EXPECT_EQ(game.at("reviews").size(), 1u) << game;
}

TEST_F(AppTest, MetBeforeAndHistorySearchReachTheServiceThroughTheMethodTable) {
  StartApp();
  m_screen->Show({Reading("Feng", "Bob"), Reading("Nea", "Carol")});
  m_app->processScreen();
  const json::Value survivors = {{{"nickname", "BOB"}, {"rating", 2}, {"comment", "afk"}, {"tags", "8"}}};
  ASSERT_EQ(call(*m_app, "SaveMatchWithReviews", {"Kil", "", survivors, json::Value::object()}), nullptr);

  // Answers are keyed by the names as asked, matched in any case; a name never met is left out.
  const json::Value met = call(*m_app, "GetMetBefore", {json::Value{"bob", "CAROL", "kil", "Nobody"}});
  ASSERT_TRUE(met.is_object()) << met;
  EXPECT_FALSE(met.contains("Nobody"));
  EXPECT_EQ(met.at("bob").at("matches"), 1);
  EXPECT_EQ(met.at("bob").at("my_last_review").at("rating"), 2);
  EXPECT_EQ(met.at("bob").at("my_last_review").at("comment"), "afk");
  // CAROL was in the match but not reviewed, so there is a match and no last review.
  EXPECT_EQ(met.at("CAROL").at("my_last_review"), nullptr);
  EXPECT_EQ(met.at("kil").at("matches"), 1);
  EXPECT_EQ(call(*m_app, "GetMetBefore", {json::Value::array()}), json::Value::object());

  // The search ignores case: "caR" finds the game with CAROL, and Dave was never in one.
  EXPECT_EQ(call(*m_app, "SearchGamesHistory", {"caR", 1}).at("total"), 1);
  EXPECT_EQ(call(*m_app, "SearchGamesHistory", {"Dave", 1}).at("total"), 0);
  EXPECT_EQ(call(*m_app, "SearchGamesHistory", {1, 1}), "error: argument 1: expected a string, got number");
}

TEST_F(AppTest, SmallMethodsAnswerAsThePageExpects) {
  StartApp();
  EXPECT_EQ(call(*m_app, "GetCurrentVersion"), kVersion);  // project() in CMakeLists.txt
  const json::Value killers = call(*m_app, "GetKillers");
  // The killer list has 44 entries.
  EXPECT_EQ(killers.size(), 44u);
  EXPECT_EQ(call(*m_app, "GetConfig").at("api_url"), ApiURL());
  EXPECT_EQ(call(*m_app, "IsPaddleOCRAvailable"), false);

  // The nickname is stored verbatim: an empty one is accepted and spaces are kept.
  EXPECT_EQ(call(*m_app, "SaveMyNickname", {""}), nullptr);
  EXPECT_EQ(call(*m_app, "GetMyNickname"), "");
  EXPECT_EQ(call(*m_app, "SaveMyNickname", {" Spaced Out "}), nullptr);
  EXPECT_EQ(call(*m_app, "GetMyNickname"), " Spaced Out ");
  EXPECT_EQ(config::LoadConfig(ConfigFile())->MyNickname, " Spaced Out ");

  // An unknown player gets a blank record with only the nickname set and no character fields.
  const json::Value player = call(*m_app, "GetPlayer", {"Nobody"});
  EXPECT_EQ(json::Dump(player), R"({"nickname":"Nobody","avg_rating_killer":0,"avg_rating_survivor":0,)"
                                R"("killer_reviews":[],"survivor_reviews":[],"read_as":"","ambiguous":false,)"
                                R"("candidates":[]})");
}

TEST_F(AppTest, UpdateCheckAsksTheServiceFeed) {
  StartApp();
  // With no release in the service's feed, the check fails with the server's 404.
  EXPECT_EQ(call(*m_app, "CheckUpdate"), "error: server returned status: 404");

  const std::filesystem::path release = m_dir / "quelbo-1.0.27";
  ASSERT_TRUE(file::WriteAtomically(release, "new program"));
  process::Command add;
  add.program = quelbo::testing::ServiceProcess::ExecutablePath();
  // The service's own executable adds a release to its database, with a 128-character signature
  // made of 'a'.
  add.arguments = {"release",     "add",
                   "--version",   "1.0.27",
                   "--file",      release.string(),
                   "--signature", std::string(128, 'a'),
                   "--database",  DatabaseURL(),
                   "--downloads", (m_dir / "downloads").string()};
  add.timeout = 60s;
  auto added = process::Run(add);
  ASSERT_TRUE(added && added->success()) << (added ? added->standardError : added.error().message());
  const json::Value update = call(*m_app, "CheckUpdate");
  EXPECT_EQ(update.at("latest_version"), "1.0.27") << update;
  EXPECT_TRUE(update.at("download_url").get<std::string>().starts_with(ApiURL() + "/downloads/")) << update;
  // Without a signature that verifies, nothing is installed and the call answers.
  EXPECT_TRUE(call(*m_app, "ApplyUpdate", {update.at("download_url")}).get<std::string>().starts_with("error: "));
}

TEST_F(AppTest, MethodTableChecksItsArguments) {
  StartApp();
  const MethodTable methods = m_app->Methods();
  // Each row checks one rule: the argument count, the type, a fraction where an integer is due, a
  // nested path such as [0].rating, a non-array argument list, and the deprecated methods, which
  // fail whatever their arguments.
  EXPECT_EQ(methods.size(), 22u);  // the 19 the page always had, met-before, search and alert settings
  struct Case {
    std::string method;
    json::Value arguments;
    std::string want;
  };
  const Case cases[] = {
      {"GetPlayer", json::Value::array(), "error: expected 1 argument, got 0"},
      {"GetPlayer", {"a", "b"}, "error: expected 1 argument, got 2"},
      {"GetPlayer", {42}, "error: argument 1: expected a string, got number"},
      {"RescanPlayer", {1.5}, "error: argument 1: expected an integer, got a fraction"},
      {"UpdateConfig", {"auto", "Alt+N", "100", "tesseract"}, "error: argument 3: expected an integer, got string"},
      {"SaveMatchWithReviews", json::Value::parse(R"(["", "", [{"rating": "5"}], null])"),
       "error: argument 3: [0].rating: expected an integer, got string"},
      {"GetConfig", json::Value::object(), "error: the arguments must be a JSON array"},
      {"AddReview", {"x", 5, "y", "z"}, "error: deprecated: use SaveMatchWithReviews"},
      {"AddReview", json::Value::array(), "error: deprecated: use SaveMatchWithReviews"},
      {"UpdateReview", {"x", 1, 5, "z"}, "error: deprecated: cannot update reviews"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + json::Dump(c.arguments));
    EXPECT_EQ(call(*m_app, c.method, c.arguments), c.want);
  }
}

TEST_F(AppTest, FailedSettingsWriteIsReportedAndTheValueKept) {
  StartApp();
  std::filesystem::remove(ConfigFile());
  // The folder makes the save fail; the call reports it, yet the nickname in memory is the new
  // one.
  std::filesystem::create_directory(ConfigFile());  // a folder where the file should be
  EXPECT_NE(call(*m_app, "SaveMyNickname", {"Meg"}).get<std::string>().find("error: "), std::string::npos);
  EXPECT_EQ(call(*m_app, "GetMyNickname"), "Meg");
}

// A hand-edited file with one trailing comma fails to load; the program runs on the
// defaults, and its first save keeps the user's file as config.json.bad.
TEST_F(AppTest, ASettingsFileThatFailedToLoadIsKeptNotOverwritten) {
  // The trailing comma makes the file fail to load, so the program starts on the defaults.
  const std::string handEdited = R"({"api_url": "http://reviews.lan/api", "my_nickname": "Meg",})";
  StartAppOnFile(handEdited);
  auto bad = ConfigFile();
  bad += ".bad";
  // Loading alone moves nothing; the file is moved aside only by the first save.
  EXPECT_FALSE(std::filesystem::exists(bad));  // nothing moves before a save
  EXPECT_EQ(call(*m_app, "SaveMyNickname", {"Meg_Main"}), nullptr);
  EXPECT_EQ(file::Read(bad).value_or(""), handEdited);
  auto saved = config::LoadConfig(ConfigFile());
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->MyNickname, "Meg_Main");
  // Later saves write config.json only.
  EXPECT_EQ(call(*m_app, "SaveMyNickname", {"Meg"}), nullptr);
  // The second save writes config.json only, and .bad still holds the hand-edited text.
  EXPECT_EQ(file::Read(bad).value_or(""), handEdited);
  EXPECT_EQ(config::LoadConfig(ConfigFile())->MyNickname, "Meg");
}

}  // namespace
}  // namespace quelbo::app::testing
