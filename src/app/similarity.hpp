// Nickname similarity: how the scan decides that a reading is the same player as a
// settled slot or as a corrected nickname. Pure functions, safe from any thread.
#pragma once

#include <string_view>

namespace quelbo::app {

// Edit distance with unit costs between the lower-cased texts, counted in bytes, so a
// differing two-byte letter costs two edits.
int levenshtein(std::string_view a, std::string_view b);

// True when one lower-cased text contains the other (both longer than 3 bytes), or when
// the distance is at most 3 or at most half the longer length in bytes. Symmetric.
bool isSimilar(std::string_view a, std::string_view b);

}  // namespace quelbo::app
