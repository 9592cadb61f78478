/*
 * Makes forest positions and decides which table a ride belongs on. Positions come either from the
 * system's random bytes, for tickets, or from an HMAC of a date under the board's secret, so a
 * day's forest can be worked out again without being stored. Both are cut to BTICKET_BITS bits.
 * Listing a ride compares its position with the day forests first and asks the store about a
 * ticket only when none matches, then checks the time between issue and use against the length of
 * play.
 */
#include "bticket.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "bstore.h"

enum : long long { kDayMillis = 24LL * 60 * 60 * 1000 };

// Fills the whole buffer or throws: getrandom may return fewer bytes than asked or be interrupted
// by a signal, so the loop carries on from what it has.
static void _BTICKETRandom(unsigned char *bytes, size_t length) {
  for (size_t done = 0; done < length;) {
    const ssize_t got = getrandom(bytes + done, length - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("no random bytes from the system");
    done += static_cast<size_t>(got);
  }
}

// Reads eight bytes, most significant first, and keeps the top BTICKET_BITS of them; bytes must
// hold at least eight.
static uint64_t _BTICKETCut(const unsigned char *bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; i++) value = value << 8 | bytes[i];
  return value >> (64 - BTICKET_BITS);
}

uint64_t BTICKETDraw() {
  // Below 2^32 lie the positions a game reaches without a ticket.
  for (;;) {
    unsigned char bytes[8];
    _BTICKETRandom(bytes, sizeof bytes);
    const uint64_t position = _BTICKETCut(bytes);
    if (position >> 32) return position;
  }
}

std::string BTICKETSecret() {
  unsigned char bytes[32];
  _BTICKETRandom(bytes, sizeof bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // High half first, so the byte 0x3f becomes "3f" and the 32 bytes become 64 characters.
  for (unsigned char byte : bytes) hex += {kHex[byte >> 4], kHex[byte & 15]};
  return hex;
}

uint64_t BTICKETDay(const std::string &secret, const std::string &date) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The key is the secret's text as it stands, so another secret gives other forests for the same
  // dates.
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char *>(date.data()),
       date.size(), digest, &size);
  return _BTICKETCut(digest);
}

std::string BTICKETDate(long long millis) {
  const time_t seconds = static_cast<time_t>(millis / 1000);
  struct tm utc;
  char text[16];
  gmtime_r(&seconds, &utc);
  strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// Midnight UTC of a YYYY-MM-DD date in milliseconds, or -1. The %c must find nothing: a fourth
// match means text was left after the day.
long long BTICKETDateStart(const std::string &date) {
  int year, month, day;
  char rest;
  if (date.size() != 10 || sscanf(date.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 || year < 1970 ||
      month < 1 || month > 12 || day < 1 || day > 31)
    return -1;
  struct tm utc = {};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  const long long start = static_cast<long long>(timegm(&utc)) * 1000;
  // 2026-02-30 and the like come back as another date.
  return BTICKETDate(start) == date ? start : -1;
}

// Empty when the ride fits its window, else the reason. Adding 999 rounds up to whole seconds: a
// 10000 ms play arriving 8500 ms after issue is 1500 ms early, reported as 2 s.
std::string BTICKETWindow(long long issued, long long arrived, long long playMillis, long long slackMillis) {
  const long long took = arrived - issued;
  if (took < playMillis)
    return "it arrived " + std::to_string((playMillis - took + 999) / 1000) +
           " s sooner than its play after its ticket";
  if (took > playMillis + slackMillis)
    return "it arrived " + std::to_string((took - playMillis - slackMillis + 999) / 1000) +
           " s after its ticket's window";
  return "";
}

BTICKETLISTING BTICKETList(BSTORE *store, const std::string &secret, bool hasPosition, uint64_t position,
                           const std::string &sha256, long long arrived, long long playMillis,
                           long long slackMillis) {
  BTICKETLISTING listing;
  listing.table = "unranked";
  if (!hasPosition || position >> BTICKET_BITS) {
    listing.note = "played without a ticket";
    return listing;
  }
  // A day's forest: the game began on that day, by the ride's own play. A
  // ride that began just before midnight arrives on the next day.
  const long long began = arrived - playMillis;
  // With a slack of 60 s, a 10-minute ride arriving at 00:05 began at 23:55, so the second date
  // finds yesterday's forest.
  for (const std::string &date : {BTICKETDate(arrived), BTICKETDate(began - slackMillis)}) {
    if (BTICKETDay(secret, date) != position) continue;
    const long long start = BTICKETDateStart(date);
    if (began < start || began - slackMillis >= start + kDayMillis) {
      listing.note = "played outside the day of its forest";
      return listing;
    }
    listing.table = date;
    listing.note = "today's forest of " + date;
    return listing;
  }
  // Must come after the day check, since a day's position is not redrawn and may itself lie below
  // 2^32.
  if (position >> 32 == 0) {
    listing.note = "played without a ticket";
    return listing;
  }
  long long issued = 0, used = 0;
  // Reached only by positions that could be tickets, so other rides never touch the store's
  // tickets.
  switch (store->UseTicket(static_cast<long long>(position), sha256, arrived, &issued, &used)) {
    case BSTORE_TICKET_UNKNOWN:
      listing.note = "its ticket is not this board's";
      return listing;
    case BSTORE_TICKET_TAKEN:
      listing.refused = true;
      listing.note = "its ticket was used by another ride";
      return listing;
    default:
      // Measured to the time the store hands back in used, not to arrived. A ride outside the
      // window stays unranked, with the reason as its note.
      listing.note = BTICKETWindow(issued, used, playMillis, slackMillis);
      if (listing.note.empty()) listing.table = "ranked";
      return listing;
  }
}
