#include "protocol/datetime.hpp"

#include <gtest/gtest.h>

namespace quelbo::protocol {
namespace {

TEST(DateTime, RoundTripsRfc3339Forms) {
  struct Case {
    std::string input;
    std::string want;
  };
  // The formatter trims trailing zeros from a fraction, drops an all-zero fraction, writes T and Z
  // in upper case, and keeps at most nine fraction digits, so the ten-digit input loses its last
  // digit and formats like the nine-digit one.
  const Case cases[] = {
      {"2026-03-01T18:05:09Z", "2026-03-01T18:05:09Z"},
      {"2026-03-01T18:05:09.250000Z", "2026-03-01T18:05:09.25Z"},
      {"2026-03-01T18:05:09.000Z", "2026-03-01T18:05:09Z"},
      {"2026-03-01t18:05:09.123456789z", "2026-03-01T18:05:09.123456789Z"},
      {"2026-03-01T18:05:09.1234567891Z", "2026-03-01T18:05:09.123456789Z"},
      {"2026-03-01T00:30:00+02:00", "2026-03-01T00:30:00+02:00"},
      {"2024-02-29T23:59:59-09:30", "2024-02-29T23:59:59-09:30"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto parsed = ParseDateTime(c.input);
    // ASSERT ends this case with the parser's own message, so a failed parse is never dereferenced
    // on the next line.
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(FormatDateTime(*parsed), c.want);
  }
}

TEST(DateTime, OffsetsNameTheSameInstantInUtc) {
  auto east = ParseDateTime("2026-03-01T00:30:00+02:00");
  auto utc = ParseDateTime("2026-02-28T22:30:00Z");
  ASSERT_TRUE(east && utc);
  EXPECT_EQ(east->utc, utc->utc);
  // Equality compares the shown offset as well as the instant, so these two differ although their
  // utc fields are equal.
  EXPECT_NE(*east, *utc);  // same instant, shown in another zone
}

TEST(DateTime, RejectsWhatIsNotRfc3339) {
  // Each input breaks one rule: no time or no zone, a space for T, a day or month that does not
  // exist, hour 24, second 60, an empty fraction, an offset without a colon or out of range,
  // trailing text, a sign before the year, and a fullwidth digit.
  for (std::string_view input :
       {"", "2026-03-01", "2026-03-01 18:05:09Z", "2026-03-01T18:05:09", "2026-02-30T00:00:00Z", "2026-13-01T00:00:00Z",
        "2026-03-01T24:00:00Z", "2026-03-01T23:59:60Z", "2026-03-01T18:05:09.Z", "2026-03-01T18:05:09+0200",
        "2026-03-01T18:05:09+24:00", "2026-03-01T18:05:09Zjunk", "+2026-03-01T18:05:09Z", "２026-03-01T18:05:09Z"}) {
    SCOPED_TRACE(input);
    auto parsed = ParseDateTime(input);
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().message().starts_with("expected an RFC 3339 date-time, got \""));
  }
}

TEST(DateTime, ZeroValueIsYearOneAndFromUnixKeepsNanoseconds) {
  EXPECT_TRUE(DateTime{}.IsZero());
  EXPECT_EQ(FormatDateTime(DateTime{}), "0001-01-01T00:00:00Z");
  using namespace std::chrono;
  // Five nanoseconds after 03:00 must survive FromUnix and print as nine digits, since only
  // trailing zeros are trimmed.
  auto value = FromUnix(sys_days{year{2026} / 1 / 2} + hours{3} + nanoseconds{5});
  EXPECT_EQ(FormatDateTime(value), "2026-01-02T03:00:00.000000005Z");
  EXPECT_FALSE(NowUtc().IsZero());
}

}  // namespace
}  // namespace quelbo::protocol
