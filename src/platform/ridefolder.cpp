// The desktop's rides folder (ridefolder.h): where rides are kept, the
// trimming to the last RIDE_KEEP, and reading a ride file.
#include "ridefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ride.h"

// Keeps finished rides as files in one folder per user and finds them again. RIDEFolder only works
// out the path, from an absolute XDG_DATA_HOME or else HOME, and returns 0 if there is none or it
// does not fit. RIDESave creates that folder, writes a ride under a UTC time stamp and trims the
// oldest; RIDELatest gives the path of the newest, which RIDELoad can read. All order comes from
// the names: file times are never consulted.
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
  // The path is shortened in place at each slash and restored right after mkdir, so it must be
  // writable and absolute. The end of the string counts as a last slash, which makes the final
  // folder too.
  for (char *slash = path + 1;; slash++) {
    if (*slash != '/' && *slash != '\0') continue;
    const char kept = *slash;
    *slash = '\0';
    const int made = mkdir(path, 0700);
    const int saved = errno;
    *slash = kept;
    // errno is put back from the copy taken straight after mkdir, for the caller's message.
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
  if (strlen(name) != sizeof kShape - 1) return false;
  // Every field has a fixed width, which is what lets plain text order stand for time order; a
  // changed shape must keep that.
  for (size_t i = 0; kShape[i]; i++) {
    if (kShape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
  }
  return true;
}

// readdir gives names in no particular order, hence the sort; the trimming and RIDELatest both
// depend on it.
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

// On false, errno is from the failed write, and part of the bytes may already be in the file; the
// caller removes it.
static bool _RIDEWriteAll(int fd, const uint8_t *bytes, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Returns 1 once the ride is written and closed. A failure while trimming older rides is not
// reported, since the new one is already kept.
int RIDESave(const uint8_t *bytes, size_t length, char *error, size_t errorSize) {
  char folder[4096];
  if (!RIDEFolder(folder, sizeof folder))
    return RIDEFail(error, errorSize, "neither XDG_DATA_HOME nor HOME gives a folder");
  if (!_RIDEMakeFolders(folder))
    return RIDEFail(error, errorSize, "%s: %s", folder, strerror(errno));

  const time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  // Numbered after the newest of the same second, so a name freed by the
  // trimming below is never reused for a newer ride.
  std::vector<std::string> names;
  int n = 0;
  if (_RIDEList(folder, &names)) {
    const std::string prefix = std::string("ride-") + stamp + "-";
    for (const std::string &name : names)
      if (name.compare(0, prefix.size(), prefix) == 0) n = std::max(n, atoi(name.c_str() + prefix.size()) + 1);
  }
  char path[4096 + 64];
  int fd = -1;
  // The loop stops as soon as a file opens, so path still holds that file's name afterwards.
  // Numbers end at 99 because the name has two digits; with 99 taken, n starts at 100 and nothing
  // is tried.
  for (; n < 100 && fd < 0; n++) {
    snprintf(path, sizeof path, "%s/ride-%s-%02d.twr", folder, stamp, n);
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return RIDEFail(error, errorSize, "%s: %s", path, strerror(errno));
  }
  if (fd < 0) return RIDEFail(error, errorSize, "%s: too many rides this second", folder);
  const bool written = _RIDEWriteAll(fd, bytes, length);
  const int saved = errno;
  // The write's errno was copied beforehand because close may change it.
  if (close(fd) != 0 || !written) {
    unlink(path);
    return RIDEFail(error, errorSize, "%s: %s", path, strerror(written ? errno : saved));
  }

  names.clear();
  if (_RIDEList(folder, &names)) {
    // Names are sorted oldest first, so deletion starts at the front and leaves the last
    // RIDE_KEEP, the new ride normally among them.
    for (size_t i = 0; i + RIDE_KEEP < names.size(); i++) {
      std::string old = std::string(folder) + "/" + names[i];
      unlink(old.c_str());
    }
  }
  return 1;
}

// Returns 0 with a message if no path can be given; a path that does not fit is refused rather
// than handed back cut short.
int RIDELatest(char *path, size_t size, char *error, size_t errorSize) {
  char folder[4096];
  if (!RIDEFolder(folder, sizeof folder))
    return RIDEFail(error, errorSize, "neither XDG_DATA_HOME nor HOME gives a folder");
  std::vector<std::string> names;
  if (!_RIDEList(folder, &names)) return RIDEFail(error, errorSize, "%s: %s", folder, strerror(errno));
  if (names.empty()) return RIDEFail(error, errorSize, "%s: no rides yet", folder);
  int written = snprintf(path, size, "%s/%s", folder, names.back().c_str());
  if (written < 0 || static_cast<size_t>(written) >= size)
    return RIDEFail(error, errorSize, "%s: path too long", folder);
  return 1;
}

// The buffer gets no terminating zero, and on -1 it may hold part of the file.
long RIDELoad(const char *path, uint8_t *buffer, size_t capacity, char *error, size_t errorSize) {
  FILE *file = fopen(path, "rb");
  if (file == nullptr) {
    RIDEFail(error, errorSize, "%s", strerror(errno));
    return -1;
  }
  size_t length = fread(buffer, 1, capacity, file);
  bool failed = ferror(file) != 0;
  const int saved = errno;
  // Only tried when the buffer is full: a file of exactly capacity bytes passes, one byte more is
  // refused.
  bool tooLong = !failed && length == capacity && fgetc(file) != EOF;
  fclose(file);
  if (failed) {
    RIDEFail(error, errorSize, "%s", strerror(saved));
    return -1;
  }
  if (tooLong) {
    RIDEFail(error, errorSize, "too long for a ride");
    return -1;
  }
  return static_cast<long>(length);
}
