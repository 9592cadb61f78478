// The game's options (options.h).
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const OPTION OPTTable[OPT_COUNT] = {
    {"xscreen", 320}, {"yscreen", 240},   {"depth", 16},    {"scaler", 4},    {"speed", 100},  {"accel", 100},
    {"turning", 100}, {"enemynear", 75},  {"emin", 80},     {"emax", 120},    {"mspeed", 100}, {"collide", 100},
    {"precision", 100}, {"basetrees", 3}, {"inctrees", 1},  {"level", 1},     {"enemies", 2},  {"lives", 3},
};

// atoi's rules (white space, sign, digits up to the first other character),
// but a value beyond int saturates instead of being undefined.
static int _OPTToInt(const char *text) {
  errno = 0;
  long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int OPTValue(int argc, const char *const *argv, int option) {
  const OPTION &o = OPTTable[option];
  for (int i = 0; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] == '-' && arg[1] == '-' && strcmp(arg + 2, o.key) == 0) {
      // A key with nothing after it keeps its default.
      return i + 1 < argc ? _OPTToInt(argv[i + 1]) : o.defaultValue;
    }
  }
  return o.defaultValue;
}

void OPTValues(int argc, const char *const *argv, int values[OPT_COUNT]) {
  for (int i = 0; i < OPT_COUNT; i++) values[i] = OPTValue(argc, argv, i);
}
