// The benchmark's nicknames by category, and the lobby slots drawn from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelbo::ocr::bench {

struct Category {
  std::string_view name;
  std::vector<std::string_view> nicknames;
  // Look-alike names count as right when the read name has the same look-alike key, as
  // the service then answers the player it knows.
  bool matchedByLookalikeKey = false;
};

// Every category, ordinary Latin first.
const std::vector<Category>& Categories();

// Character names drawn on the slots' top lines, taken in turn: killers and survivors.
const std::vector<std::string_view>& CharacterNames();

}  // namespace quelbo::ocr::bench
