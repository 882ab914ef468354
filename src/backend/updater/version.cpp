/*
 * Compares dotted versions made of decimal parts, numerically. parse splits on '.', rejects empty,
 * non-digit or over-long parts, and drops trailing zero parts. IsNewerVersion compares the two
 * part lists lexicographically, so "1.10" is newer than "1.9" and "1.1.0" equals "1.1".
 */
#include "backend/updater/version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/text.hpp"

namespace quelbo::updater {
namespace {

// Nine digits reach at most 999,999,999, which is below 2^32, so the accumulation cannot overflow.
constexpr size_t kMaxDigits = 9;  // every part fits a 32-bit number

Result<std::vector<uint32_t>> parse(std::string_view version) {
  std::vector<uint32_t> parts;
  size_t start = 0;
  while (true) {
    // With no further dot, find returns npos, and min turns that into the end of the string.
    size_t end = std::min(version.find('.', start), version.size());
    std::string_view part = version.substr(start, end - start);
    // Rejects input such as "1..2", ".1", "1." and "v1".
    if (part.empty() || part.size() > kMaxDigits || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return Fail(fmt::format("{} is not a version of whole numbers such as 1.0.26", text::Quote(version)));
    }
    uint32_t value = 0;
    for (char digit : part) value = value * 10 + static_cast<uint32_t>(digit - '0');
    parts.push_back(value);
    if (end == version.size()) break;
    start = end + 1;
  }
  while (parts.size() > 1 && parts.back() == 0) parts.pop_back();  // "1.1.0" is "1.1"
  return parts;
}

}  // namespace

Result<bool> IsNewerVersion(std::string_view candidate, std::string_view running) {
  TRY_ASSIGN(auto candidateParts, parse(candidate));
  TRY_ASSIGN(auto runningParts, parse(running));
  // Checks whether running sorts before candidate. A shorter list that is a prefix sorts first, so
  // [1,2,1] is newer than [1,2].
  return std::lexicographical_compare(runningParts.begin(), runningParts.end(), candidateParts.begin(),
                                      candidateParts.end());
}

}  // namespace quelbo::updater
