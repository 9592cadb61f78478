// The ride format (described in ride.h): writing and checking a ride, and the
// checksum. It knows nothing of the recorder, of SDL or of the rides folder.
#include "ride.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forest.h"

static const char kMagic[6] = {'T', 'W', 'R', 'I', 'D', 'E'};

// Built byte by byte, low byte first, so neither alignment nor the host's byte order matters; the
// casts come before the shifts to keep a high top byte out of an int's sign bit.
uint32_t RIDEGet32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void RIDEPut32(uint8_t *bytes, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Built by the compiler, so the first caller (one of the board's threads, say)
// finds it ready.
static constexpr auto kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    // Each round shifts out one bit, lowest first: for n = 128, seven rounds bring c down to 1 and
    // the eighth yields 0xEDB88320.
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

uint32_t RIDECrc32(const uint8_t *bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The constant 0 lets a check write its message and fail in a single return statement; vsnprintf
// cuts a message that is too long to errorSize.
int RIDEFail(char *error, size_t errorSize, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error, errorSize, format, args);
  va_end(args);
  return 0;
}

// The buffer must hold RIDE_HEADER + optionBytes bytes; the result is the offset where the first
// entry goes.
size_t RIDEStart(uint8_t *bytes, uint64_t position, const uint8_t *options, size_t optionBytes) {
  // Length, checksum, score and picture hash stay zero until RIDESeal, so RIDECheck refuses an
  // unsealed ride: its stated length 0 is below the real one.
  memset(bytes, 0, RIDE_HEADER);
  memcpy(bytes, kMagic, sizeof kMagic);
  bytes[6] = RIDE_VERSION & 0xFF;
  bytes[7] = RIDE_VERSION >> 8;
  RIDEPut32(bytes + 28, static_cast<uint32_t>(position));
  RIDEPut32(bytes + 32, static_cast<uint32_t>(position >> 32));
  // RIDECheck reads this count from the header's last two bytes, so it must stay there; two bytes
  // carry at most 65535.
  bytes[36] = static_cast<uint8_t>(optionBytes);
  bytes[37] = static_cast<uint8_t>(optionBytes >> 8);
  memcpy(bytes + RIDE_HEADER, options, optionBytes);
  return RIDE_HEADER + optionBytes;
}

void RIDESeal(uint8_t *bytes, size_t length, int score, uint64_t pictureHash) {
  RIDEPut32(bytes + 8, static_cast<uint32_t>(length));
  RIDEPut32(bytes + 16, static_cast<uint32_t>(score));
  RIDEPut32(bytes + 20, static_cast<uint32_t>(pictureHash));
  RIDEPut32(bytes + 24, static_cast<uint32_t>(pictureHash >> 32));
  // This comes last because the sum covers the score and hash just written; a change to any byte
  // from 16 on needs a new seal. The length must be at least 16, or the subtraction wraps.
  RIDEPut32(bytes + 12, RIDECrc32(bytes + 16, length - 16));
}

// On success info->argv points into bytes, so the buffer must outlive info. On failure info may be
// partly filled and only the message counts.
int RIDECheck(const uint8_t *bytes, size_t length, RIDEINFO *info, char *error, size_t errorSize) {
  // The length is tested first so that memcmp and the version bytes stay inside the buffer.
  if (length < RIDE_HEADER_V1 || memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return RIDEFail(error, errorSize, "not a ride");
  const int version = bytes[6] | bytes[7] << 8;
  if (version < 1 || version > RIDE_VERSION)
    return RIDEFail(error, errorSize, "a ride of version %d; this game reads versions 1 to %d", version,
                     RIDE_VERSION);
  const size_t header = version == 1 ? RIDE_HEADER_V1 : RIDE_HEADER;
  if (length < header) return RIDEFail(error, errorSize, "not a ride");
  const uint32_t stated = RIDEGet32(bytes + 8);
  if (stated > length) return RIDEFail(error, errorSize, "truncated: %zu of %u bytes", length, stated);
  if (stated < length)
    return RIDEFail(error, errorSize, "damaged: %zu bytes where the header says %u", length, stated);
  if (length > RIDE_MAX_BYTES) return RIDEFail(error, errorSize, "too long for a ride");
  if (RIDECrc32(bytes + 16, length - 16) != RIDEGet32(bytes + 12))
    return RIDEFail(error, errorSize, "damaged: checksum does not match");

  info->length = length;
  info->version = version;
  // Version 1 stores no position; the 0 stands until RIDECheckForest searches for it.
  info->position = version == 1 ? 0 : RIDEGet32(bytes + 28) | static_cast<uint64_t>(RIDEGet32(bytes + 32)) << 32;
  info->score = static_cast<int>(RIDEGet32(bytes + 16));
  info->pictureHash = RIDEGet32(bytes + 20) | static_cast<uint64_t>(RIDEGet32(bytes + 24)) << 32;

  // The options: zero-terminated strings filling the block exactly.
  const size_t optionBytes = bytes[header - 2] | bytes[header - 1] << 8;
  if (optionBytes > RIDE_MAX_OPTION_BYTES || header + optionBytes > length)
    return RIDEFail(error, errorSize, "damaged: options block of %zu bytes", optionBytes);
  info->argc = 0;
  info->options = header;
  size_t at = header;
  const size_t optionsEnd = header + optionBytes;
  // Ten bytes holding "--lives" and "5" with their zeros give argc 2 and end exactly at
  // optionsEnd; the search stops there, so no string can run on into the entries.
  while (at < optionsEnd) {
    const void *zero = memchr(bytes + at, 0, optionsEnd - at);
    if (zero == nullptr) return RIDEFail(error, errorSize, "damaged: an option without its end");
    if (info->argc == RIDE_MAX_ARGS) return RIDEFail(error, errorSize, "damaged: too many options");
    info->argv[info->argc++] = reinterpret_cast<const char *>(bytes + at);
    at = static_cast<const uint8_t *>(zero) - bytes + 1;
  }
  info->entries = optionsEnd;

  for (at = optionsEnd; at < length;) {
    const uint8_t tag = bytes[at];
    size_t operand = 0;
    if (tag < RIDE_TICK_LONG || tag == RIDE_POLL_END)
      operand = 0;
    else if (tag == RIDE_TICK_LONG || tag == RIDE_RANDOM)
      operand = 4;
    else if (tag == RIDE_PRESS || tag == RIDE_RELEASE)
      operand = 1;
    else
      return RIDEFail(error, errorSize, "damaged: unknown entry 0x%02x at byte %zu", tag, at);
    // Subtracting from length cannot wrap, since at is below it: with length 50, a draw's tag at
    // 47 leaves 2 bytes of the 4 it needs.
    if (length - at - 1 < operand)
      return RIDEFail(error, errorSize, "damaged: entry cut short at byte %zu", at);
    // FORESTNext shifts its value right by one, so a draw never has its top bit set.
    if (tag == RIDE_RANDOM && RIDEGet32(bytes + at + 1) > 0x7FFFFFFFu)
      return RIDEFail(error, errorSize, "damaged: random value out of range at byte %zu", at);
    at += 1 + operand;
  }
  if (optionsEnd == length) return RIDEFail(error, errorSize, "damaged: no game in it");
  return 1;
}

// Call it only after RIDECheck has succeeded on the same bytes. For version 1 it also replaces
// info->position with the place found; a null index still works, by a walk from the start.
int RIDECheckForest(const uint8_t *bytes, RIDEINFO *info, const FORESTINDEX *index, char *error,
                    size_t errorSize) {
  // Entries are sound (RIDECheck): each one's size follows from its tag.
  std::vector<uint32_t> draws;
  for (size_t at = info->entries; at < info->length;) {
    const uint8_t tag = bytes[at];
    if (tag == RIDE_RANDOM) draws.push_back(RIDEGet32(bytes + at + 1));
    // Tag plus operand: these sizes must agree with the operands RIDECheck accepts, or the walk
    // would lose step and read operands as tags.
    at += tag == RIDE_TICK_LONG || tag == RIDE_RANDOM ? 5 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 1;
  }
  int stream = FOREST_GAME;
  // Version 1 may fit either stream, and which one is not passed on; later versions must match the
  // game's stream at their stated position. A ride without draws passes both ways.
  const bool fits = info->version == 1
                        ? FORESTFind(index, draws.data(), draws.size(), &stream, &info->position)
                        : FORESTMatches(info->position, draws.data(), draws.size());
  if (!fits) return RIDEFail(error, errorSize, "its forest is not the game's");
  return 1;
}
