// The ride format (described in ride.h): writing and checking a ride, the
// picture hash, and the desktop's rides folder. It knows nothing of the recorder.
#include "ride.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Writes and checks the bytes of a ride, hashes a picture, and keeps rides as files. A ride is
// begun by RIDEStart, which lays down header and options; the caller appends entries behind them,
// and RIDESeal fills in the numbers and the checksum last. RIDECheck walks the whole of it before
// playback, which reads the operands of entries without bounds tests of its own. RIDESave,
// RIDELatest and RIDELoad move finished rides to and from the folder named by RIDEFolder, without
// looking at their content.
static const char kMagic[6] = {'T', 'W', 'R', 'I', 'D', 'E'};

// Lowest byte first, put together by shifts, so the result does not depend on the machine's byte
// order and the bytes need no alignment: 2C 01 00 00 reads as 300.
Uint32 RIDEGet32(const Uint8 *bytes) {
  return static_cast<Uint32>(bytes[0]) | static_cast<Uint32>(bytes[1]) << 8 |
         static_cast<Uint32>(bytes[2]) << 16 | static_cast<Uint32>(bytes[3]) << 24;
}

void RIDEPut32(Uint8 *bytes, Uint32 value) {
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<Uint8>(value >> (8 * i));
}

// The usual reflected CRC-32, one table look-up per byte. The table is built on the first call and
// kept, with nothing guarding that first call against a second thread.
Uint32 RIDECrc32(const Uint8 *bytes, size_t length) {
  static Uint32 table[256];
  static bool built = false;
  if (!built) {
    for (Uint32 n = 0; n < 256; n++) {
      Uint32 c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    built = true;
  }
  Uint32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// 64-bit FNV-1a over the red, green and blue of each pixel, row by row from the top. Playback
// compares nothing itself: it hands this number out beside the score.
Uint64 RIDEPictureHash(SDL_Surface *surface) {
  Uint64 hash = 14695981039346656037ull;
  SDL_LockSurface(surface);
  const int bytesPerPixel = surface->format->BytesPerPixel;
  for (int y = 0; y < surface->h; y++) {
    // Rows are pitch bytes apart, which may be more than width times pixel size; the padding is
    // never hashed.
    const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w; x++) {
      Uint32 value;
      switch (bytesPerPixel) {
        case 1: value = row[x]; break;
        case 2: value = reinterpret_cast<const Uint16 *>(row)[x]; break;
        case 3: value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
        default: value = reinterpret_cast<const Uint32 *>(row)[x]; break;
      }
      Uint8 r, g, b;
      SDL_GetRGB(value, surface->format, &r, &g, &b);
      // Only the bits a 16-bit pixel keeps: the game never blends, so the
      // same picture hashes alike at 16, 24 and 32 bits a pixel.
      const Uint8 kept[3] = {static_cast<Uint8>(r >> 3), static_cast<Uint8>(g >> 2), static_cast<Uint8>(b >> 3)};
      for (Uint8 byte : kept) hash = (hash ^ byte) * 1099511628211ull;
    }
  }
  SDL_UnlockSurface(surface);
  return hash;
}

static int _RIDEFail(char *error, size_t errorSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// Returns 0 so that a failing check can report and return in one statement. A message longer than
// errorSize is cut.
static int _RIDEFail(char *error, size_t errorSize, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error, errorSize, format, args);
  va_end(args);
  return 0;
}

// Returns the offset where the first entry goes. The buffer must hold RIDE_HEADER + optionBytes,
// and the size must fit the two bytes it is stored in, low byte first: 300 becomes 2C 01.
size_t RIDEStart(Uint8 *bytes, const Uint8 *options, size_t optionBytes) {
  memset(bytes, 0, RIDE_HEADER);
  memcpy(bytes, kMagic, sizeof kMagic);
  bytes[6] = RIDE_VERSION & 0xFF;
  bytes[7] = RIDE_VERSION >> 8;
  bytes[28] = static_cast<Uint8>(optionBytes);
  bytes[29] = static_cast<Uint8>(optionBytes >> 8);
  memcpy(bytes + RIDE_HEADER, options, optionBytes);
  return RIDE_HEADER + optionBytes;
}

// Call once the last entry is in. The checksum covers everything from byte 16 on, so score and
// picture hash must be in place before it is taken; the length at 8 and the checksum itself at 12
// lie outside it.
void RIDESeal(Uint8 *bytes, size_t length, int score, Uint64 pictureHash) {
  RIDEPut32(bytes + 8, static_cast<Uint32>(length));
  RIDEPut32(bytes + 16, static_cast<Uint32>(score));
  RIDEPut32(bytes + 20, static_cast<Uint32>(pictureHash));
  RIDEPut32(bytes + 24, static_cast<Uint32>(pictureHash >> 32));
  RIDEPut32(bytes + 12, RIDECrc32(bytes + 16, length - 16));
}

// Returns 1 only for a ride that can be read to its end without further bounds tests. On 0, info
// may be partly filled and must not be used. The option pointers put into info point into bytes,
// so that buffer has to outlive info.
int RIDECheck(const Uint8 *bytes, size_t length, RIDEINFO *info, char *error, size_t errorSize) {
  // The length test comes first: every header field read below relies on it.
  if (length < RIDE_HEADER || memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return _RIDEFail(error, errorSize, "not a ride");
  const int version = bytes[6] | bytes[7] << 8;
  if (version != RIDE_VERSION)
    return _RIDEFail(error, errorSize, "a ride of version %d; this game reads version %d", version,
                     RIDE_VERSION);
  // The stated length is compared before the checksum, so a file cut short is reported as
  // truncated rather than as a bad checksum.
  const Uint32 stated = RIDEGet32(bytes + 8);
  if (stated > length) return _RIDEFail(error, errorSize, "truncated: %zu of %u bytes", length, stated);
  if (stated < length)
    return _RIDEFail(error, errorSize, "damaged: %zu bytes where the header says %u", length, stated);
  if (length > RIDE_MAX_BYTES) return _RIDEFail(error, errorSize, "too long for a ride");
  if (RIDECrc32(bytes + 16, length - 16) != RIDEGet32(bytes + 12))
    return _RIDEFail(error, errorSize, "damaged: checksum does not match");

  info->length = length;
  info->score = static_cast<int>(RIDEGet32(bytes + 16));
  info->pictureHash = RIDEGet32(bytes + 20) | static_cast<Uint64>(RIDEGet32(bytes + 24)) << 32;

  // The options: zero-terminated strings filling the block exactly.
  const size_t optionBytes = bytes[28] | bytes[29] << 8;
  // Keeps the options loop inside the buffer; the two size bytes alone could state up to 65535.
  if (optionBytes > RIDE_MAX_OPTION_BYTES || RIDE_HEADER + optionBytes > length)
    return _RIDEFail(error, errorSize, "damaged: options block of %zu bytes", optionBytes);
  info->argc = 0;
  size_t at = RIDE_HEADER;
  const size_t optionsEnd = RIDE_HEADER + optionBytes;
  // Each turn takes one string and steps past its zero, so the bytes 'a' 0 0 give two options, "a"
  // and an empty one. An empty block gives argc 0.
  while (at < optionsEnd) {
    const void *zero = memchr(bytes + at, 0, optionsEnd - at);
    if (zero == nullptr) return _RIDEFail(error, errorSize, "damaged: an option without its end");
    if (info->argc == RIDE_MAX_ARGS) return _RIDEFail(error, errorSize, "damaged: too many options");
    info->argv[info->argc++] = reinterpret_cast<const char *>(bytes + at);
    at = static_cast<const Uint8 *>(zero) - bytes + 1;
  }
  info->entries = optionsEnd;

  // Steps from entry to entry as playback will. A tag below RIDE_TICK_LONG is itself the clock
  // difference and has no operand; a new kind of entry needs its operand size here, or the walk
  // refuses it.
  for (at = optionsEnd; at < length;) {
    const Uint8 tag = bytes[at];
    size_t operand = 0;
    if (tag < RIDE_TICK_LONG || tag == RIDE_POLL_END)
      operand = 0;
    else if (tag == RIDE_TICK_LONG || tag == RIDE_RANDOM)
      operand = 4;
    else if (tag == RIDE_PRESS || tag == RIDE_RELEASE)
      operand = 1;
    else
      return _RIDEFail(error, errorSize, "damaged: unknown entry 0x%02x at byte %zu", tag, at);
    // Written as a subtraction because at is below length here, so it cannot wrap. With 3 bytes
    // left including the tag, 2 remain, too few for the 4 of a random draw.
    if (length - at - 1 < operand)
      return _RIDEFail(error, errorSize, "damaged: entry cut short at byte %zu", at);
    // Playback returns this value as an int, so the top bit has to be clear for it to stay
    // non-negative.
    if (tag == RIDE_RANDOM && RIDEGet32(bytes + at + 1) > 0x7FFFFFFFu)
      return _RIDEFail(error, errorSize, "damaged: random value out of range at byte %zu", at);
    at += 1 + operand;
  }
  if (optionsEnd == length) return _RIDEFail(error, errorSize, "damaged: no game in it");
  return 1;
}

// A relative XDG_DATA_HOME is ignored in favour of HOME. Returns 0 when neither is an absolute
// path or when the result would not fit, and creates nothing.
int RIDEFolder(char *path, size_t size) {
  const char *data = getenv("XDG_DATA_HOME");
  int written;
  if (data != nullptr && data[0] == '/') {
    written = snprintf(path, size, "%s/thornwhirl/rides", data);
  } else {
    const char *home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return 0;
    written = snprintf(path, size, "%s/.local/share/thornwhirl/rides", home);
  }
  return written > 0 && static_cast<size_t>(written) < size;
}

// mkdir -p: every missing folder on the way, private as the XDG rules ask.
static int _RIDEMakeFolders(char *path) {
  // Cuts the path at each slash in turn and makes what stands before it: /a/b makes /a, then /a/b.
  // Starting one past the first character skips the root slash, so the path must be absolute.
  for (char *slash = path + 1;; slash++) {
    if (*slash != '/' && *slash != '\0') continue;
    const char kept = *slash;
    *slash = '\0';
    const int made = mkdir(path, 0700);
    const int saved = errno;
    *slash = kept;
    // A folder already there is no failure and keeps its own permissions. By now the path is whole
    // again, so the caller can print it with errno.
    if (made != 0 && saved != EEXIST) {
      errno = saved;
      return 0;
    }
    if (kept == '\0') return 1;
  }
}

// The names of our rides in the folder, oldest first (names sort by time).
static bool _RIDEIsRideName(const char *name) {
  // ride-YYYYMMDD-HHMMSS-NN.twr
  static const char kShape[] = "ride-00000000-000000-00.twr";
  // Equal length keeps the loop below inside name. A 0 in the shape stands for any digit, other
  // characters for themselves; whether the date exists is not checked. Trimming deletes only names
  // that pass here, so other files in the folder stay.
  if (strlen(name) != sizeof kShape - 1) return false;
  for (size_t i = 0; kShape[i]; i++) {
    if (kShape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
  }
  return true;
}

// Appends to names, so a vector used before must be cleared first. On false, errno is that of
// opendir.
static bool _RIDEList(const char *folder, std::vector<std::string> *names) {
  DIR *dir = opendir(folder);
  if (dir == nullptr) return false;
  while (const dirent *entry = readdir(dir)) {
    if (_RIDEIsRideName(entry->d_name)) names->push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names->begin(), names->end());
  return true;
}

static bool _RIDEWriteAll(int fd, const Uint8 *bytes, size_t length) {
  // write may take only part of the bytes, so the rest is offered again; a signal before anything
  // was written just repeats the call.
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Makes the folder, picks an unused name, writes, and only then trims, so a failed save costs no
// older ride.
int RIDESave(const Uint8 *bytes, size_t length, char *error, size_t errorSize) {
  char folder[4096];
  if (!RIDEFolder(folder, sizeof folder))
    return _RIDEFail(error, errorSize, "neither XDG_DATA_HOME nor HOME gives a folder");
  if (!_RIDEMakeFolders(folder))
    return _RIDEFail(error, errorSize, "%s: %s", folder, strerror(errno));

  const time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  // Numbered after the newest of the same second, so a name freed by the
  // trimming below is never reused for a newer ride.
  std::vector<std::string> names;
  int n = 0;
  // With numbers 00 and 03 present for this second, n becomes 4; atoi stops at the dot. If the
  // folder cannot be listed n stays 0, and the loop below still finds a free number.
  if (_RIDEList(folder, &names)) {
    const std::string prefix = std::string("ride-") + stamp + "-";
    for (const std::string &name : names)
      if (name.compare(0, prefix.size(), prefix) == 0) n = std::max(n, atoi(name.c_str() + prefix.size()) + 1);
  }
  char path[4096 + 64];
  int fd = -1;
  for (; n < 100 && fd < 0; n++) {
    snprintf(path, sizeof path, "%s/ride-%s-%02d.twr", folder, stamp, n);
    // O_EXCL makes taking the name a single step: if another process has it already, EEXIST leads
    // to the next number instead of overwriting its ride.
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return _RIDEFail(error, errorSize, "%s: %s", path, strerror(errno));
  }
  if (fd < 0) return _RIDEFail(error, errorSize, "%s: too many rides this second", folder);
  const bool written = _RIDEWriteAll(fd, bytes, length);
  const int saved = errno;
  // close stands first so that it runs even after a failed write. Its own error counts too, and
  // either way the incomplete file is removed.
  if (close(fd) != 0 || !written) {
    unlink(path);
    return _RIDEFail(error, errorSize, "%s: %s", path, strerror(written ? errno : saved));
  }

  names.clear();
  if (_RIDEList(folder, &names)) {
    // Adding to i rather than subtracting from size() avoids wrapping when there are fewer than
    // RIDE_KEEP names. With RIDE_KEEP + 2 names, the two oldest go.
    for (size_t i = 0; i + RIDE_KEEP < names.size(); i++) {
      std::string old = std::string(folder) + "/" + names[i];
      unlink(old.c_str());
    }
  }
  return 1;
}

// The last name in the sorted list is the newest. An absent folder gives the system's error, an
// empty one "no rides yet".
int RIDELatest(char *path, size_t size, char *error, size_t errorSize) {
  char folder[4096];
  if (!RIDEFolder(folder, sizeof folder))
    return _RIDEFail(error, errorSize, "neither XDG_DATA_HOME nor HOME gives a folder");
  std::vector<std::string> names;
  if (!_RIDEList(folder, &names)) return _RIDEFail(error, errorSize, "%s: %s", folder, strerror(errno));
  if (names.empty()) return _RIDEFail(error, errorSize, "%s: no rides yet", folder);
  int written = snprintf(path, size, "%s/%s", folder, names.back().c_str());
  if (written < 0 || static_cast<size_t>(written) >= size)
    return _RIDEFail(error, errorSize, "%s: path too long", folder);
  return 1;
}

// Returns the bytes read, or -1 with a message; 0 is an empty file, not a failure. The content is
// left for RIDECheck.
long RIDELoad(const char *path, Uint8 *buffer, size_t capacity, char *error, size_t errorSize) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) {
    _RIDEFail(error, errorSize, "%s", strerror(errno));
    return -1;
  }
  size_t length = fread(buffer, 1, capacity, file);
  bool failed = ferror(file) != 0;
  const int saved = errno;
  // A full buffer may mean an exact fit or a longer file; trying for one more byte tells them
  // apart.
  bool tooLong = !failed && length == capacity && fgetc(file) != EOF;
  fclose(file);
  if (failed) {
    _RIDEFail(error, errorSize, "%s", strerror(saved));
    return -1;
  }
  if (tooLong) {
    _RIDEFail(error, errorSize, "too long for a ride");
    return -1;
  }
  return static_cast<long>(length);
}
