/*
 * Reads and writes RFC 3339 date-times for the protocol's DateTime and connects them to the JSON
 * codec. Parsing moves one cursor, `pos`, through the text with small readers that advance it only
 * on success. Any failure yields nullopt, which ParseDateTime turns into an error quoting the
 * text. The instant is stored in UTC with its written offset beside it, so formatting adds the
 * offset back before splitting into calendar fields.
 */
#include "protocol/datetime.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

#include <optional>

namespace quelbo::protocol {
namespace {

using namespace std::chrono;

// Reads `count` decimal digits at `pos`, advancing it; nullopt when one is not a digit.
std::optional<int> readNumber(std::string_view text, size_t& pos, size_t count) {
  // Bounds are checked before any digit is read, so a short text fails instead of reading past its
  // end.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, size_t& pos, std::string_view choices) {
  if (pos >= text.size() || choices.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// The fraction after the decimal point, in nanoseconds; digits past the ninth are dropped.
std::optional<int32_t> readFraction(std::string_view text, size_t& pos) {
  size_t start = pos;
  int32_t nanos = 0;
  // The first digit is worth 10^8 ns, so ".25" gives 2*100'000'000 + 5*10'000'000 = 250'000'000;
  // after nine digits scale is 0, so further digits are consumed but add nothing.
  int32_t scale = 100'000'000;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    nanos += (text[pos] - '0') * scale;
    scale /= 10;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return nanos;
}

std::optional<int32_t> readOffsetMinutes(std::string_view text, size_t& pos) {
  if (expect(text, pos, "Zz")) return 0;
  if (pos >= text.size()) return std::nullopt;
  int sign = text[pos] == '-' ? -1 : 1;
  if (!expect(text, pos, "+-")) return std::nullopt;
  auto hours = readNumber(text, pos, 2);
  if (!hours || *hours > 23 || !expect(text, pos, ":")) return std::nullopt;
  auto minutes = readNumber(text, pos, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  return sign * (*hours * 60 + *minutes);
}

std::optional<DateTime> parse(std::string_view text) {
  size_t pos = 0;
  auto yearValue = readNumber(text, pos, 4);
  if (!yearValue || !expect(text, pos, "-")) return std::nullopt;
  auto monthValue = readNumber(text, pos, 2);
  if (!monthValue || !expect(text, pos, "-")) return std::nullopt;
  auto dayValue = readNumber(text, pos, 2);
  if (!dayValue || !expect(text, pos, "Tt")) return std::nullopt;
  // ok() rejects dates such as 2023-02-29 or 04-31 that pass the two-digit checks.
  year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                      day{static_cast<unsigned>(*dayValue)}};
  if (!date.ok()) return std::nullopt;
  auto hour = readNumber(text, pos, 2);
  if (!hour || *hour > 23 || !expect(text, pos, ":")) return std::nullopt;
  auto minute = readNumber(text, pos, 2);
  if (!minute || *minute > 59 || !expect(text, pos, ":")) return std::nullopt;
  auto second = readNumber(text, pos, 2);
  // Seconds stop at 59, so a leap second ":60" fails.
  if (!second || *second > 59) return std::nullopt;
  DateTime result;
  if (expect(text, pos, ".")) {
    auto nanos = readFraction(text, pos);
    if (!nanos) return std::nullopt;
    result.nanos = *nanos;
  }
  auto offset = readOffsetMinutes(text, pos);
  // Anything after the offset, even a trailing space, fails the whole text.
  if (!offset || pos != text.size()) return std::nullopt;
  result.offsetMinutes = *offset;
  sys_seconds local = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
  // The written time is local to the offset, so subtracting it gives UTC: 18:05+02:00 is stored as
  // 16:05.
  result.utc = local - minutes{*offset};
  return result;
}

}  // namespace

DateTime NowUtc() { return FromUnix(time_point_cast<nanoseconds>(system_clock::now())); }

DateTime FromUnix(sys_time<nanoseconds> instant) {
  auto whole = floor<seconds>(instant);
  // floor keeps the remainder in [0, 1s) even before 1970, so it fits the nanos range.
  return DateTime{whole, static_cast<int32_t>((instant - whole).count()), 0};
}

Result<DateTime> ParseDateTime(std::string_view text) {
  if (auto value = parse(text)) return *value;
  return Fail("expected an RFC 3339 date-time, got " + text::Quote(text));
}

std::string FormatDateTime(const DateTime& value) {
  // Shifting back into the offset's local time makes the written fields match the parsed ones.
  sys_seconds local = value.utc + minutes{value.offsetMinutes};
  auto dayStart = floor<days>(local);
  year_month_day date{dayStart};
  hh_mm_ss time{local - dayStart};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  if (value.nanos != 0) {
    // Nine zero-padded digits with trailing zeros stripped: 250'000'000 becomes "25"; nanos is
    // nonzero here, so find_last_not_of never returns npos.
    std::string fraction = fmt::format("{:09}", value.nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  // A zero offset is always written "Z", so a parsed "+00:00" comes back as "Z".
  if (value.offsetMinutes == 0) return out + "Z";
  int magnitude = value.offsetMinutes < 0 ? -value.offsetMinutes : value.offsetMinutes;
  return out + fmt::format("{}{:02}:{:02}", value.offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

}  // namespace quelbo::protocol

namespace quelbo::json {

Value Codec<protocol::DateTime>::Encode(const protocol::DateTime& value) {
  return Value(protocol::FormatDateTime(value));
}

Status Codec<protocol::DateTime>::Decode(const Value& json, protocol::DateTime& out) {
  if (!json.is_string()) return detail::typeError("an RFC 3339 date-time string", json);
  TRY_ASSIGN(out, protocol::ParseDateTime(json.get_ref<const std::string&>()));
  return {};
}

}  // namespace quelbo::json
