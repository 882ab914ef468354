/*
 * Exercises the JSON layer through sample types whose fields, enum spellings and one custom codec
 * are declared by specialising Fields, Names and Codec. Encoding writes keys in each Fields list's
 * order, and writing text directly with Encode must match Dump(ToValue(...)). Decoding matches
 * keys in any case, leaves missing or null fields at their defaults, skips unknown keys and
 * reports type errors with a path such as zones[1].y. Choice fields accept only listed spellings,
 * but keep any other value as written so that it encodes back unchanged.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>

namespace sample {
struct Zone {
  double X = 0;
  double Y = 0;
};
// Has no fields; its empty Fields list still makes it encode as {}.
struct Empty {};
// A leaf with a wire form of its own: "x,y".
struct Point {
  int X = 0;
  int Y = 0;
};
// Gathers the awkward cases for the encode-versus-tree test: an empty object, a map whose values
// have a custom codec, an empty map, optional elements, a raw Value, and integers at the ends of
// their ranges.
struct Mixed {
  Empty Nothing;
  std::map<std::string, Point> Named;
  std::map<std::string, int> NoneNamed;
  std::vector<std::optional<double>> Maybe;
  quelbo::json::Value Raw;
  int64_t Negative = 0;
  uint8_t Small = 0;
};
enum class Shade { none, dark, light };
enum class Level { low, high };
}  // namespace sample

template <>
struct quelbo::json::Names<sample::Shade> {
  // Pairs each enumerator with the string written to and read from JSON; Choice<Shade> accepts
  // exactly these spellings.
  static constexpr std::array kList{Name{sample::Shade::none, "none"}, Name{sample::Shade::dark, "dark"},
                                    Name{sample::Shade::light, "light"}};
};
template <>
struct quelbo::json::Names<sample::Level> {
  // Spellings may be integers: high is written as 7, not as its enumerator index 1, and
  // Choice<Level> then reads and writes a JSON integer.
  static constexpr std::array kList{Name{sample::Level::low, 0}, Name{sample::Level::high, 7}};
};

namespace sample {
struct Look {
  quelbo::json::Choice<Shade> Tint;
  quelbo::json::Choice<Level> Depth;
  // Lets the null-decoding test compare a whole decoded Look with Look{}.
  bool operator==(const Look&) const = default;
};
struct Settings {
  std::string Name;
  int64_t Scale = 0;
  bool Enabled = false;
  std::vector<Zone> Zones;
  std::optional<std::vector<std::string>> Tags;
};
}  // namespace sample

template <>
struct quelbo::json::Fields<sample::Empty> {
  // An empty tuple, so no keys are written or read.
  static constexpr auto kList = std::tuple{};
};
template <>
struct quelbo::json::Codec<sample::Point> {
  // Produces a single string, so each Point in Mixed.Named encodes as "x,y"; {-3, 4} gives "-3,4".
  static Value Encode(const sample::Point& p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }
  static Status Decode(const Value&, sample::Point&) { return {}; }
};
template <>
struct quelbo::json::Fields<sample::Mixed> {
  static constexpr auto kList =
      std::tuple{Field{"nothing", &sample::Mixed::Nothing}, Field{"named", &sample::Mixed::Named},
                 Field{"none", &sample::Mixed::NoneNamed},  Field{"maybe", &sample::Mixed::Maybe},
                 Field{"raw", &sample::Mixed::Raw},         Field{"negative", &sample::Mixed::Negative},
                 Field{"small", &sample::Mixed::Small}};
};

template <>
struct quelbo::json::Fields<sample::Look> {
  static constexpr auto kList = std::tuple{Field{"shade", &sample::Look::Tint}, Field{"level", &sample::Look::Depth}};
};

template <>
struct quelbo::json::Fields<sample::Zone> {
  static constexpr auto kList = std::tuple{Field{"x", &sample::Zone::X}, Field{"y", &sample::Zone::Y}};
};
template <>
struct quelbo::json::Fields<sample::Settings> {
  // The key need not match the member: Scale is read and written as ux_scale.
  static constexpr auto kList =
      std::tuple{Field{"name", &sample::Settings::Name}, Field{"ux_scale", &sample::Settings::Scale},
                 Field{"enabled", &sample::Settings::Enabled}, Field{"zones", &sample::Settings::Zones},
                 Field{"tags", &sample::Settings::Tags}};
};

namespace quelbo::json {
namespace {

using sample::Settings;
using sample::Zone;

TEST(Json, EncodesInFieldOrderWithShortestFloats) {
  // 37.109 keeps its shortest round-trip form, the double 100 prints with no fraction, 1e21 prints
  // as 1e+21, and the absent Tags becomes null.
  Settings settings{"n", 100, true, {{37.109, 100}, {13.4765625, 1e21}}, std::nullopt};
  EXPECT_EQ(Encode(settings), R"({"name":"n","ux_scale":100,"enabled":true,"zones":[{"x":37.109,"y":100},)"
                              R"({"x":13.4765625,"y":1e+21}],"tags":null})");
  // 0.1 + 0.2 is not exactly 0.3, so its shortest round-trip text is 0.30000000000000004; Tags
  // that are present but empty encode as [] rather than null.
  settings.Zones = {{0.1 + 0.2, 1e-7}};
  settings.Tags = std::vector<std::string>{};
  EXPECT_EQ(Encode(settings, Indent::twoSpaces), R"({
  "name": "n",
  "ux_scale": 100,
  "enabled": true,
  "zones": [
    {
      "x": 0.30000000000000004,
      "y": 1e-7
    }
  ],
  "tags": []
})");
}

// Encode writes text directly; Dump(ToValue(...)) goes through a tree, as events to the
// page do. Both must give the same text, in both layouts.
TEST(Json, EncodeWritesWhatTheTreeDumps) {
  // The map orders "a" before "b\n", as the expected text below shows; the raw Value holds the
  // largest uint64 so that both paths have to keep it without narrowing.
  sample::Mixed mixed{
      {},
      {{"b\n", {1, 2}}, {"a", {-3, 4}}},
      {},
      {std::nullopt, 0.5, 1e-7},
      Value::parse(R"({"k":[1,{"z":null},[]],"e":{},"s":"\u00e9\"","u":18446744073709551615,"f":true})"),
      -9'000'000'000,
      255};
  // Cyrillic text, the control byte 0x01, a negative Scale and an empty string in Tags check that
  // both paths escape and format alike.
  Settings settings{"ёж\x01", -1, false, {}, std::vector<std::string>{"a", ""}};
  for (Indent indent : {Indent::none, Indent::twoSpaces}) {
    EXPECT_EQ(Encode(mixed, indent), Dump(ToValue(mixed), indent));
    EXPECT_EQ(Encode(settings, indent), Dump(ToValue(settings), indent));
    // An empty array stays [] even in the indented layout, with no line break inside.
    EXPECT_EQ(Encode(std::vector<Zone>{}, indent), "[]");
  }
  EXPECT_EQ(Encode(mixed), R"({"nothing":{},"named":{"a":"-3,4","b\n":"1,2"},"none":{},"maybe":[null,0.5,1e-7],)"
                           R"("raw":{"k":[1,{"z":null},[]],"e":{},"s":"é\"","u":18446744073709551615,"f":true},)"
                           R"("negative":-9000000000,"small":255})");
}

TEST(Json, DecodesKeysInAnyCaseAndLeavesMissingOrNullAtZero) {
  // Upper- and mixed-case keys still match; the null ux_scale and the missing enabled and tags
  // stay at their defaults; the unknown key other is skipped although it holds an object; the Zone
  // that lacks y keeps Y at 0.
  auto settings = Decode<Settings>(R"({"NAME":"a","Ux_Scale":null,"zones":[{"X":1.5}],"other":{"x":[1]}})");
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(settings->Name, "a");
  EXPECT_EQ(settings->Scale, 0);
  EXPECT_FALSE(settings->Enabled);
  ASSERT_EQ(settings->Zones.size(), 1u);
  EXPECT_EQ(settings->Zones[0].X, 1.5);
  EXPECT_FALSE(settings->Tags.has_value());
}

TEST(Json, WrongTypesFailWithThePath) {
  struct Case {
    std::string input;
    std::string want;
  };
  // 4.0 is rejected just like 4.5, so an integer field refuses any number written with a fraction
  // part; an error at the top level has no path prefix.
  const Case cases[] = {
      {R"({"ux_scale":"100"})", "ux_scale: expected an integer, got string"},
      {R"({"ux_scale":4.5})", "ux_scale: expected an integer, got a fraction"},
      {R"({"ux_scale":4.0})", "ux_scale: expected an integer, got a fraction"},
      {R"({"zones":[{"x":1},{"y":"2"}]})", "zones[1].y: expected a number, got string"},
      {R"({"enabled":1})", "enabled: expected a boolean, got number"},
      {R"([1,2])", "expected an object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto result = Decode<Settings>(c.input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.want);
  }
}

TEST(Json, ChoicesReadListedSpellingsAndKeepOthersAsWritten) {
  using sample::Level;
  using sample::Look;
  using sample::Shade;
  struct Case {
    std::string input;
    std::optional<Shade> known;
    Shade value;
    Level level;
  };
  // Levels 8 and -1 are not listed, so Depth.Value() gives low, yet the original 8 or -1 is kept
  // and encoded back.
  const Case cases[] = {
      {R"({"shade":"dark","level":7})", Shade::dark, Shade::dark, Level::high},
      {R"({"shade":"light","level":0})", Shade::light, Shade::light, Level::low},
      {R"({"shade":"Dark","level":8})", std::nullopt, Shade::none, Level::low},    // exact spellings only
      {R"({"shade":"","level":-1})", std::nullopt, Shade::none, Level::low},       // empty is not "none"
      {R"({"shade":"sepia","level":7})", std::nullopt, Shade::none, Level::high},  // a newer version's value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto look = Decode<Look>(c.input);
    ASSERT_TRUE(look) << look.error().message();
    EXPECT_EQ(look->Tint.Known(), c.known);
    EXPECT_EQ(look->Tint.Value(), c.value);
    EXPECT_EQ(look->Depth.Value(), c.level);
    EXPECT_EQ(Encode(*look), c.input);  // written back unchanged
  }
}

TEST(Json, ChoicesOfValuesTakeTheirListedSpellings) {
  sample::Look look{.Tint = sample::Shade::light, .Depth = sample::Level::high};
  EXPECT_EQ(Encode(look), R"({"shade":"light","level":7})");
  EXPECT_EQ(Encode(sample::Look{}), R"({"shade":"","level":0})");  // like a string and an integer field
  // A null shade and an absent level both leave their Choice default-constructed, equal to Look{}.
  auto missing = Decode<sample::Look>(R"({"shade":null})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, sample::Look{});
  // A Choice built from an enumerator equals one built from its listed spelling.
  EXPECT_EQ(Choice<sample::Shade>(sample::Shade::dark), Choice<sample::Shade>("dark"));
}

TEST(Json, ChoicesOfAnotherJsonTypeFailWithThePath) {
  // Each Choice keeps the JSON type of its spellings: the string list rejects a number, and the
  // integer list rejects a string, a boolean and 7.5.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"shade":1})", "shade: expected a string, got number"},
      {R"({"level":"7"})", "level: expected an integer, got string"},
      {R"({"level":true})", "level: expected an integer, got boolean"},
      {R"({"level":7.5})", "level: expected an integer, got a fraction"},
  };
  for (const auto& [input, want] : cases) {
    SCOPED_TRACE(input);
    auto look = Decode<sample::Look>(input);
    ASSERT_FALSE(look);
    EXPECT_EQ(look.error().message(), want);
  }
}

TEST(Json, TrailingTextIsRejectedUnlessAsked) {
  EXPECT_FALSE(Decode<Settings>(R"({"name":"a"} x)"));
  // With Trailing::ignore only the first value is decoded, so Name is "a" and the second object
  // and junk are not read.
  auto first = Decode<Settings>(R"({"name":"a"} {"name":"b"} junk)", Trailing::ignore);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->Name, "a");
  // Ignoring trailing text does not make empty input valid: with no value at all it still fails as
  // invalid JSON.
  auto empty = Decode<Settings>("", Trailing::ignore);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message().starts_with("invalid JSON: ")) << empty.error().message();
}

TEST(Json, StringsAreEscapedAndInvalidUtf8Replaced) {
  // The lone 0xff byte is not valid UTF-8 and is written as U+FFFD, whose UTF-8 bytes are ef bf
  // bd.
  EXPECT_EQ(Dump(Value("a\xff"
                       "b")),
            "\"a\xef\xbf\xbd"
            "b\"");
  EXPECT_EQ(Dump(Value("q\"\\/\b\f\n\r\t\x01\x1f ёж")), R"("q\"\\/\b\f\n\r\t\u0001\u001f ёж")");
  // Control characters in both a key and a value survive a dump followed by a parse.
  auto roundTrip = Parse(Dump(Value{{"k\n", "v\x02"}}));
  ASSERT_TRUE(roundTrip);
  EXPECT_EQ((*roundTrip)["k\n"], "v\x02");
}

}  // namespace
}  // namespace quelbo::json
