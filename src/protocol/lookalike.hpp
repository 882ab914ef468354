// The look-alike key of a nickname: names that a game font draws alike (0 and O, 1, l, I
// and |, 5 and S, 8 and B, rn and m, Cyrillic and Greek letters shaped like Latin ones)
// share a key, so that a name read with one of them, or read without its accents, can still
// find its player.
#pragma once

#include <string>
#include <string_view>

namespace quelbo::protocol {

// Full-width forms folded to ASCII, accents and other combining marks dropped (engines
// read "José" as "Jose"), letters case-folded (upper- then lower-cased), every
// character of a look-alike group replaced by the group's representative, then "rn" as "m"
// and "vv" as "w"; a space reads as "_". Equal names give equal keys; invalid UTF-8 bytes
// become U+FFFD. Pure, any thread.
std::string LookalikeKey(std::string_view nickname);

}  // namespace quelbo::protocol
