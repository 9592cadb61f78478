// Tickets and today's forest: where in the game's stream a ranked game
// starts, chosen by the board. A ticket is a position drawn from the
// system's secure generator, used by one ride that arrives within its
// window; the day's position is a keyed hash of the UTC date, the same for
// everyone and unknown before the day begins.
#pragma once

#include <cstdint>
#include <string>

enum {
  BTICKET_BITS = 62,  // positions from 2^32 to 2^62 - 1: unguessable, and whole numbers in both databases
};

// A fresh ticket position from the system's secure generator; throws
// std::runtime_error when the system gives no random bytes.
uint64_t BTICKETDraw();

// 32 random bytes as 64 hex digits: a new secret for the day's positions.
std::string BTICKETSecret();

// The day's position: HMAC-SHA-256 of the date ("2026-12-17") under the
// secret, cut to BTICKET_BITS.
uint64_t BTICKETDay(const std::string &secret, const std::string &date);

// The UTC date of a time in milliseconds since 1970, as "YYYY-MM-DD"; the
// start of a date in milliseconds, or -1 for text that is not one.
std::string BTICKETDate(long long millis);
long long BTICKETDateStart(const std::string &date);

// Whether a ride of playMillis arriving at arrived fits a ticket issued at
// issued: no sooner than its play after the ticket (a clock run fast), no
// later than that plus slackMillis (a clock run slow). Gives "" when it
// fits, else why not.
std::string BTICKETWindow(long long issued, long long arrived, long long playMillis, long long slackMillis);

// Where a ride goes once verified: the ranked table, a day's table or the
// unranked one, and why not ranked; or refused.
struct BTICKETLISTING {
  bool refused = false;  // its ticket was another ride's: the reason is in note
  std::string table;     // "ranked", "unranked" or a day's date
  std::string note;      // why not ranked; "" when ranked
};

class BSTORE;

// The listing of a ride with this play, sent at arrived, that started the
// game's stream at position (none for rides that do not record it). A
// ticket's position uses the ticket, once: the same bytes sent again find it
// theirs and keep the time they first arrived.
BTICKETLISTING BTICKETList(BSTORE *store, const std::string &secret, bool hasPosition, uint64_t position,
                           const std::string &sha256, long long arrived, long long playMillis,
                           long long slackMillis);
