// A point in time with the UTC offset it was written in, as RFC 3339 texts carry it on
// the wire ("2026-03-01T18:05:09.25+02:00"). The zero value is 0001-01-01T00:00:00Z,
// which a missing or null date-time decodes to.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace quelbo::protocol {

struct DateTime {
  static constexpr std::chrono::sys_seconds kZero{
      std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}.time_since_epoch()};

  std::chrono::sys_seconds utc = kZero;  // whole seconds of the instant, in UTC
  int32_t nanos = 0;                     // 0 to 999'999'999
  int32_t offsetMinutes = 0;             // the zone it is shown in; 0 is written "Z"

  bool IsZero() const { return utc == kZero && nanos == 0; }
  // Equal when the instant and the offset are equal.
  bool operator==(const DateTime&) const = default;
};

// The current time in UTC, to the nanosecond.
DateTime NowUtc();
// An instant given in UTC, shown with offset 0.
DateTime FromUnix(std::chrono::sys_time<std::chrono::nanoseconds> instant);

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". "t" and "z" are accepted in
// lower case; fractions longer than nine digits are cut to nanoseconds; a leap second or
// an impossible date fails with "expected an RFC 3339 date-time, got \"...\"".
Result<DateTime> ParseDateTime(std::string_view text);
// Writes the date-time in its own offset, the fraction only when it is not zero and
// without trailing zeros.
std::string FormatDateTime(const DateTime& value);

}  // namespace quelbo::protocol

template <>
struct quelbo::json::Codec<quelbo::protocol::DateTime> {
  static Value Encode(const quelbo::protocol::DateTime& value);
  static Status Decode(const Value& json, quelbo::protocol::DateTime& out);
};
