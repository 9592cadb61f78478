/*
 * Runs the command-line player for one recorded ride. The arguments choose one of three paths: ask
 * a board for a start, send a ride to a board, or play the ride here. Playing loads and checks the
 * bytes, switches the platform layer to replay, then runs the ordinary game with the ride's own
 * options. The game then takes its clock, random draws and controls from the bytes. Afterwards the
 * score and picture hash it reached are compared with those stored in the ride.
 */
#include "replay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main.h"
#include "options.h"
#include "platform.h"
#include "ride.h"
#include "ridefolder.h"
#include "sound.h"

static const char kUsage[] =
    "usage: thornwhirl-replay [--headless] [ride]\n"
    "       thornwhirl-replay --submit URL [--name NAME] [ride]\n"
    "       thornwhirl-replay --ticket URL | --today URL\n"
    "Plays a ride back (by default the newest kept one) and prints its final score\n"
    "and the hash of its last picture. --headless plays it without a window, as\n"
    "fast as it goes. In the window, Escape stops watching (status 3). --submit\n"
    "sends the ride to the board at URL and prints its rank there, or why it was\n"
    "refused. --ticket prints where in the game's stream a ranked game starts\n"
    "(a ticket from the board at URL), --today where the day's forest does:\n"
    "  THORNWHIRL_FOREST=$(thornwhirl-replay --ticket URL) thornwhirl\n";

// The ride's bytes, read once.
static Uint8 _REPLAYBytes[RIDE_MAX_BYTES];

// Returns 1 so that a caller can hand it straight back as the exit status.
static int _REPLAYFail(const char *path, const char *reason) {
  fprintf(stderr, "thornwhirl-replay: %s: %s\n", path, reason);
  return 1;
}

// Bad usage gives 2, a failure or a playback that differs gives 1; submit and ticket, either of
// which may be null, supply their own status.
int REPLAYRun(int argc, char **argv, REPLAYSUBMIT submit, REPLAYTICKET ticket) {
  bool headless = false;
  const char *ride = nullptr;
  const char *board = nullptr;
  const char *name = nullptr;
  const char *ticketBoard = nullptr;
  bool today = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (strcmp(argv[i], "--submit") == 0 && i + 1 < argc && board == nullptr) {
      board = argv[++i];
    } else if ((strcmp(argv[i], "--ticket") == 0 || strcmp(argv[i], "--today") == 0) && i + 1 < argc &&
               ticketBoard == nullptr) {
      // Read before ++i moves on to the URL, while argv[i] is still the option.
      today = strcmp(argv[i], "--today") == 0;
      ticketBoard = argv[++i];
    } else if (strcmp(argv[i], "--name") == 0 && i + 1 < argc && name == nullptr) {
      // An option given twice or without its value matches no branch above and ends as bad usage
      // in the next one.
      name = argv[++i];
    } else if (argv[i][0] == '-' || ride != nullptr) {
      fputs(kUsage, stderr);
      return 2;
    } else {
      ride = argv[i];
    }
  }
  if ((name != nullptr && board == nullptr) ||
      (ticketBoard != nullptr && (board != nullptr || headless || ride != nullptr))) {
    fputs(kUsage, stderr);
    return 2;
  }
  if (ticketBoard != nullptr) {
    if (ticket == nullptr) {
      fprintf(stderr, "thornwhirl-replay: %s is not available in this build\n", today ? "--today" : "--ticket");
      return 1;
    }
    return ticket(ticketBoard, today);
  }

  char error[512];
  char latest[4096];
  if (ride == nullptr) {
    // The error names the rides folder: there is no ride file yet.
    if (!RIDELatest(latest, sizeof latest, error, sizeof error)) {
      fprintf(stderr, "thornwhirl-replay: %s\n", error);
      return 1;
    }
    ride = latest;
  }
  const long length = RIDELoad(ride, _REPLAYBytes, sizeof _REPLAYBytes, error, sizeof error);
  if (length < 0) return _REPLAYFail(ride, error);
  if (board != nullptr) {
    if (submit == nullptr) return _REPLAYFail(ride, "--submit is not available in this build");
    return submit(board, name, _REPLAYBytes, static_cast<size_t>(length));
  }

  // A world the game would not have drawn is refused before it is played.
  RIDEINFO info;
  // The order matters: RIDECheck fills info for the calls after it, and PLATReplay keeps a pointer
  // to the bytes, so the buffer must stay unchanged until the game is over.
  if (!RIDECheck(_REPLAYBytes, static_cast<size_t>(length), &info, error, sizeof error) ||
      !RIDECheckForest(_REPLAYBytes, &info, nullptr, error, sizeof error) ||
      !PLATReplay(_REPLAYBytes, static_cast<size_t>(length), !headless, &info, error, sizeof error))
    return _REPLAYFail(ride, error);
  // The game's start-up would print the listing and exit with 0, as if the ride had played.
  for (int i = 0; i < info.argc; i++) {
    if (strcmp(info.argv[i], "-h") == 0 || strcmp(info.argv[i], "--help") == 0)
      return _REPLAYFail(ride, "damaged: its options ask for the help listing");
  }
  if (headless) {
    // SDL's dummy video driver cannot hold 15-bit pixels.
    if (OPTValue(info.argc, info.argv, OPT_DEPTH) == 15)
      return _REPLAYFail(ride, "a ride at 15 bits per pixel plays back in a window only");
    // SDL picks its drivers when it initialises, so these must be set before MAINRun.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  } else if (!sound_check(error, sizeof error)) {
    // Watching needs no sound: unlike the game, it goes on silently.
    fprintf(stderr, "thornwhirl-replay: %s: no sound device could be opened (%s): playing without sound\n",
            ride, error);
    // The game's sound start-up exits when no device opens; the dummy driver gives it one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  PLATReplayName(ride);

  static char program[] = "thornwhirl";
  // Two extra slots: the program name and the closing null. With 2 options they fill slots 1 and
  // 2, and slot 3 is null.
  char *gameArgv[RIDE_MAX_ARGS + 2];
  gameArgv[0] = program;
  for (int i = 0; i < info.argc; i++) gameArgv[i + 1] = const_cast<char *>(info.argv[i]);
  gameArgv[info.argc + 1] = nullptr;
  MAINRun(info.argc + 1, gameArgv);
  PLATReplayName(nullptr);

  int score;
  Uint64 hash;
  // A result exists only once a game has ended in step with the ride's last byte; until then score
  // and hash are unset.
  if (!PLATReplayResult(&score, &hash)) return _REPLAYFail(ride, "the ride never starts a game");
  printf("score %d\npicture %016llx\n", score, static_cast<unsigned long long>(hash));
  if (score != info.score || hash != info.pictureHash) {
    fprintf(stderr, "thornwhirl-replay: %s: differs from the recording: score %d, picture %016llx\n", ride,
            info.score, static_cast<unsigned long long>(info.pictureHash));
    return 1;
  }
  return 0;
}
