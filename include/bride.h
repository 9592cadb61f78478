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
  BRIDE_NAME_MAX = 16,  // characters (code points), after normalising and trimming
  BRIDE_MARKS_MAX = 3,  // combining marks on one letter
  // What the board replays: the verification's cost is the board's to set.
  BRIDE_SCREEN_MIN_WIDTH = 160,
  BRIDE_SCREEN_MIN_HEIGHT = 120,
  BRIDE_SCREEN_MAX_WIDTH = 640,
  BRIDE_SCREEN_MAX_HEIGHT = 480,
  BRIDE_SCALER_MAX = 4,  // the default sheet
};

// A rider's name, UTF-8: NFKC-normalised (ICU), white space trimmed at both
// ends, then 1 to BRIDE_NAME_MAX characters that show something. Refused:
// controls, format and invisible characters (fillers included), names of
// only spaces or marks, more than BRIDE_MARKS_MAX marks stacked on a letter,
// and letters of two scripts (Han with Hiragana, Katakana, Bopomofo or
// Hangul counts as one; Common and Inherited go with any). Gives 1 and the
// name as stored, or 0 and why not.
int BRIDEName(std::string_view raw, std::string *name, std::string *reason);

// Whether the board replays a ride of these options: a screen from 160 x 120
// to 640 x 480, a depth of 8, 16, 24 or 32 and a sheet (scaler) of 1 to 4
// screens. Gives 1, or 0 and why not.
int BRIDEOptionsTaken(const RIDEINFO &info, std::string *reason);

// What a ride claims to end on: its score, its last picture's hash and its
// option-set key. Two rides claiming the same are verified once.
std::string BRIDEResultKey(const std::string &options, const RIDEINFO &info);

// Who a submission is counted against: an IPv4 address as it is (IPv4 in
// IPv6 too), an IPv6 address by its /64 ("2001:db8::/64").
std::string BRIDESubmitter(const std::string &address);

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
