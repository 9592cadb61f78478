// What the board asks of a submitted ride and its rider's name, before either
// is stored: the name's rules, the ride's option-set key, its length of play
// and the digest that finds the same bytes submitted again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ride.h"

enum {
  BRIDE_NAME_MAX = 16,  // characters (code points), after trimming
};

// A rider's name: spaces trimmed at both ends, then 1 to BRIDE_NAME_MAX
// printable characters in UTF-8. Gives 1 and the trimmed name, or 0 and why not.
int BRIDEName(std::string_view raw, std::string *name, std::string *reason);

// The options a game was started with, as one key: each of the game's 18
// options (options.h) at the value the game reads (its first occurrence, as
// atoi reads it), those at their default left out, the rest as key=value
// sorted by key and joined by commas. Options the game does not know are left
// out too, as the game ignores them. The default game's key is "".
std::string BRIDEOptionKey(const RIDEINFO &info);

// The same for an option list written as a key ("lives=1,emax=130", or ""),
// so that a board's address can name its options in any order. Gives 0 for
// a list that is not key=value pairs of known options.
int BRIDECanonicalKey(std::string_view list, std::string *key);

// Milliseconds of play: the last clock reading of a checked ride less its
// first, modulo 2^32 as the game's clock runs.
uint64_t BRIDEPlayMillis(const uint8_t *bytes, const RIDEINFO &info);

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string BRIDESha256(const uint8_t *bytes, size_t length);
