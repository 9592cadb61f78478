// Rides: the recording of one game as a byte buffer and its checks. The game
// and the board share it, so it knows nothing of SDL; the picture hash is in
// ridepicture.h, the rides folder in ridefolder.h.
//
// A ride is everything a game took from outside, in the order it was taken,
// so that the game's own code replays it exactly. Format, version 2; numbers
// are little-endian, offsets in bytes:
//
//    0  6  magic "TWRIDE"
//    6  2  version (2)
//    8  4  length of the whole ride
//   12  4  CRC-32 (IEEE, as zlib's crc32) of bytes 16 to the end
//   16  4  final score (signed)
//   20  8  hash of the last picture shown (RIDEPictureHash)
//   28  8  the game's place in the stream of draws (forest.h): the number of
//          draws its process made before it
//   36  2  length A of the options block
//   38  A  the game's command-line arguments after the program name, each
//          ended by a zero byte (at most 64 of them)
//   38+A   entries to the end, each a tag byte and its operand:
//          0x00-0x7f  a clock reading: the previous reading (0 before the
//                     first) plus the tag
//          0x80 u32   a clock reading: the previous one plus the operand,
//                     modulo 2^32
//          0x81       a look at the controls found nothing more
//          0x82 u8    a button pressed
//          0x83 u8    a button released
//          0x84 u32   a draw (0 to 2^31 - 1): the stream's next from the
//                     place at 28
//
// The first entries are the look at the controls that started the game at the
// title; the last is the one that ended it.
//
// Version 1 is version 2 without the place: the options' length at 28, the
// options at 30. Its draws are found in the stream (forest.h) instead.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  RIDE_VERSION = 2,
  RIDE_HEADER = 38,                  // bytes before the options block
  RIDE_HEADER_V1 = 30,
  RIDE_MAX_BYTES = 4 * 1024 * 1024,  // longest ride kept: about an hour of play
  RIDE_MAX_ARGS = 64,
  RIDE_MAX_OPTION_BYTES = 2048,
};

enum {
  RIDE_TICK_LONG = 0x80,
  RIDE_POLL_END = 0x81,
  RIDE_PRESS = 0x82,
  RIDE_RELEASE = 0x83,
  RIDE_RANDOM = 0x84,
};

// What a checked ride holds; the pointers point into the ride's own bytes.
struct RIDEINFO {
  int version;
  uint64_t position;                // the first draw's place (version 2)
  int score;
  uint64_t pictureHash;
  int argc;                         // options after the program name
  const char *argv[RIDE_MAX_ARGS];
  size_t options;                   // offset of the options block
  size_t entries;                   // offset of the first entry
  size_t length;
};

// Writes a header (numbers to come from RIDESeal) with the game's place in
// the stream and the options block of optionBytes into bytes; gives where the
// entries begin.
size_t RIDEStart(uint8_t *bytes, uint64_t position, const uint8_t *options, size_t optionBytes);

// Fills in the header's length, score, picture hash and checksum of a ride
// of length bytes.
void RIDESeal(uint8_t *bytes, size_t length, int score, uint64_t pictureHash);

// Checks a ride byte by byte: header, checksum, options, every entry's tag and
// operand. Returns 1 and fills info when sound; otherwise 0 and a short reason
// in error ("not a ride", "damaged: checksum does not match", ...).
int RIDECheck(const uint8_t *bytes, size_t length, RIDEINFO *info, char *error, size_t errorSize);

struct FORESTINDEX;
// Whether the ride's draws are exactly the game's stream from its place (a
// ride RIDECheck passed): for version 1 the place is found from the draws
// (forest.h), with the index when one is given. Returns 1 and sets
// info->position to the place, else 0 and "its forest is not the game's".
int RIDECheckForest(const uint8_t *bytes, RIDEINFO *info, const FORESTINDEX *index, char *error,
                    size_t errorSize);

// CRC-32 (IEEE) of a byte range, as zlib's crc32(0, bytes, length).
uint32_t RIDECrc32(const uint8_t *bytes, size_t length);

// Little-endian reads and writes of the header's numbers.
uint32_t RIDEGet32(const uint8_t *bytes);
void RIDEPut32(uint8_t *bytes, uint32_t value);

// Writes the reason into error as printf would; gives 0, a failure's result.
int RIDEFail(char *error, size_t errorSize, const char *format, ...) __attribute__((format(printf, 3, 4)));
