// The game's command-line options: each one's key and default, in the order
// the game reads them and lists them in its help, and the one rule that reads
// a value. Start-up, the help listing and the board's option key all read
// this table, so they cannot drift apart.
#pragma once

enum {
  OPT_XSCREEN,
  OPT_YSCREEN,
  OPT_DEPTH,
  OPT_SCALER,
  OPT_SPEED,
  OPT_ACCEL,
  OPT_TURNING,
  OPT_ENEMYNEAR,
  OPT_EMIN,
  OPT_EMAX,
  OPT_MSPEED,
  OPT_COLLIDE,
  OPT_PRECISION,
  OPT_BASETREES,
  OPT_INCTREES,
  OPT_LEVEL,
  OPT_ENEMIES,
  OPT_LIVES,
  OPT_COUNT
};

struct OPTION {
  const char *key;  // the word after the two dashes
  int defaultValue;
};

// Indexed by the OPT_ values above.
extern const OPTION OPTTable[OPT_COUNT];

// The value of one option on a command line of argc arguments: the argument
// after the first one that is "--" and the key, read by atoi's rules but
// saturating at INT_MIN and INT_MAX; the default when the key is absent or
// nothing follows it.
int OPTValue(int argc, const char *const *argv, int option);

// Every option's value, in table order.
void OPTValues(int argc, const char *const *argv, int values[OPT_COUNT]);
