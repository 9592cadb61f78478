// Records the regression rides in tests/rides/ from scripted buttons: the
// whole program (MAINRun) runs on the harness's virtual clock, so a ride takes
// well under a second to make and comes out the same every time.
//
//   ride_record <folder>          writes every ride into the folder
//   ride_record <folder> <name>   only that one (or costliest, an hour long,
//                                 which is not a regression ride)
//   THORNWHIRL_FOREST=N ride_record ...   the same presses with the stream
//                                 starting at draw N, as the game starts there
//   ride_record --edge ...        the same presses in a world of a cheater's
//                                 choosing: every draw with its low 18 bits
//                                 set, each tree at the field's far edge
//   ride_record --old-page ...    as the page recorded them before the game
//                                 had a stream of its own: version 1, the
//                                 draws of Emscripten's rand() in a fresh page
//
// Run from the build folder (the game loads data/). Each ride's outcome is
// printed: attempts, riders shot, the final score.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "main.h"
#include "platform.h"
#include "sound.h"

namespace {

struct Hold {
  int button;
  Uint32 from, to;  // virtual milliseconds from the program's start
};

struct Ride {
  const char *name;
  const char *what;
  std::vector<std::string> options;
  std::vector<Hold> holds;
  Uint32 quitAt;  // SELECT during play if the game still runs (0: never)
  bool onlyByName = false;  // not a regression ride: made only when named
};

// Taps of a button every period ms between from and to, each held for length ms.
void Taps(std::vector<Hold> *holds, int button, Uint32 from, Uint32 to, Uint32 period, Uint32 length) {
  for (Uint32 t = from; t + length < to; t += period) holds->push_back({button, t, t + length});
}

std::vector<Ride> Rides() {
  std::vector<Ride> rides;
  {
    Ride ride{"day-default", "level 1 by day, every option at its default: three crashes, game over", {}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_START, 1000, 1100});  // starts the game
    ride.holds.push_back({PLAT_BUTTON_UP, 1500, 60000});
    Taps(&ride.holds, PLAT_BUTTON_START, 2000, 60000, 400, 60);
    Taps(&ride.holds, PLAT_BUTTON_LEFT, 2600, 60000, 2400, 300);
    Taps(&ride.holds, PLAT_BUTTON_RIGHT, 3800, 60000, 2400, 300);
    ride.quitAt = 60000;
    rides.push_back(ride);
  }
  {
    // A wider hit box makes the shots land.
    Ride ride{"day-to-night", "level 1 by day: two crashes, both riders shot, the level cleared; level 2 by night: a crash, game over", {"--precision", "600"}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_START, 1000, 1100});  // starts the game
    ride.holds.push_back({PLAT_BUTTON_UP, 1500, 60000});
    Taps(&ride.holds, PLAT_BUTTON_START, 2000, 60000, 250, 60);
    Taps(&ride.holds, PLAT_BUTTON_LEFT, 4000, 60000, 3000, 150);
    Taps(&ride.holds, PLAT_BUTTON_RIGHT, 5500, 60000, 3000, 150);
    ride.quitAt = 60000;
    rides.push_back(ride);
  }
  {
    Ride ride{"night-crashes", "level 2 by night: three crashes into trees, game over", {"--level", "2", "--basetrees", "30"}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_START, 1000, 1100});
    ride.holds.push_back({PLAT_BUTTON_UP, 1200, 200000});
    Taps(&ride.holds, PLAT_BUTTON_LEFT, 3000, 200000, 1700, 400);
    Taps(&ride.holds, PLAT_BUTTON_RIGHT, 3850, 200000, 1700, 400);
    ride.quitAt = 200000;
    rides.push_back(ride);
  }
  {
    Ride ride{"tuned-one-life", "other options: five fast riders, a dense forest, one life", {"--enemies", "5", "--basetrees", "40", "--lives", "1", "--speed", "150", "--emax", "200"}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_RIGHT, 1000, 1100});  // any button starts a game
    ride.holds.push_back({PLAT_BUTTON_UP, 1300, 100000});
    Taps(&ride.holds, PLAT_BUTTON_START, 1500, 100000, 300, 40);
    ride.quitAt = 100000;
    rides.push_back(ride);
  }
  {
    Ride ride{"quit-early", "level 1 by day, left with PLAT_BUTTON_SELECT after a few seconds", {}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_START, 700, 800});
    ride.holds.push_back({PLAT_BUTTON_UP, 900, 2500});
    ride.holds.push_back({PLAT_BUTTON_LEFT, 1900, 2300});
    ride.quitAt = 4000;
    rides.push_back(ride);
  }
  {
    // The board's benchmark floods it with this: the most a ride may cost it.
    // The largest screen it replays, at 8 bits (the slowest depth), the most
    // trees, standing still for just under the hour of play it takes.
    Ride ride{"costliest", "the board's costliest: 640 x 480 at 8 bits, 100 trees, an hour standing still",
              {"--xscreen", "640", "--yscreen", "480", "--depth", "8", "--basetrees", "100"}, {}, 0};
    ride.holds.push_back({PLAT_BUTTON_START, 1000, 1100});
    ride.quitAt = 3599000;
    ride.onlyByName = true;
    rides.push_back(ride);
  }
  return rides;
}

int attempts = 0;
int shots = 0;

bool edge = false, oldPage = false;

// Version 2 made version 1: the stream's place left out of the header.
std::vector<Uint8> AsVersion1(const Uint8 *bytes, size_t length) {
  std::vector<Uint8> ride(bytes, bytes + 28);
  ride.insert(ride.end(), bytes + 36, bytes + length);
  ride[6] = 1;
  RIDESeal(ride.data(), ride.size(), static_cast<int>(RIDEGet32(bytes + 16)),
           RIDEGet32(bytes + 20) | static_cast<Uint64>(RIDEGet32(bytes + 24)) << 32);
  return ride;
}

int Record(const Ride &ride, const std::string &folder) {
  harness::Start(0);
  if (edge) harness::OnDraw([](int draw) { return draw | 0x3FFFF; });
  static Uint64 pageState;
  pageState = 0;
  if (oldPage) {
    harness::OnDraw([](int) {
      pageState = 6364136223846793005ull * pageState + 1;
      return static_cast<int>(pageState >> 33);
    });
  }
  IOInitialise();
  PLATRideReset();
  PLATForestAt(0);  // as a freshly started game draws...
  if (!PLATForestFromEnvironment()) return 1;  // ...or one given a place, as from a board's ticket
  for (const Hold &hold : ride.holds) {
    harness::Button(hold.from, hold.button, true);
    harness::Button(hold.to, hold.button, false);
  }
  if (ride.quitAt) {
    harness::Button(ride.quitAt, PLAT_BUTTON_SELECT, true);
    harness::Button(ride.quitAt + 100, PLAT_BUTTON_SELECT, false);
  }
  attempts = 0;
  shots = 0;
  harness::FakeLevel([](LEVELINFO *level) {
    attempts++;
    printf("  attempt %d: %s, %d trees, %d riders", attempts, level->night ? "night" : "day", level->trees,
           level->enemies);
    size_t sounds = harness::Sounds().size();
    int quit = harness::RealLevel(level);
    for (size_t i = sounds; i < harness::Sounds().size(); i++) shots += harness::Sounds()[i] == hithim;
    printf(" -> %s, %d riders left, score %d\n", quit ? "left" : "over", level->enemies, Glo.score);
    return quit;
  });
  // Back at the title after the game: leave the program.
  bool leaving = false;
  harness::OnUpdate([&leaving](int) {
    size_t length;
    if (!leaving && PLATLastRide(&length) != nullptr) {
      leaving = true;
      harness::Button(harness::Now() + 200, PLAT_BUTTON_SELECT, true);
    }
  });
  std::vector<std::string> args = ride.options;
  args.insert(args.begin(), "thornwhirl");
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  printf("%s: %s\n", ride.name, ride.what);
  MAINRun(static_cast<int>(args.size()), argv.data());
  harness::Stop();

  size_t length;
  const Uint8 *bytes = PLATLastRide(&length);
  if (bytes == nullptr) {
    fprintf(stderr, "ride_record: %s: the game did not end\n", ride.name);
    return 1;
  }
  std::vector<Uint8> old;
  if (oldPage) {
    old = AsVersion1(bytes, length);
    bytes = old.data();
    length = old.size();
  }
  std::string path = folder + "/" + ride.name + ".twr";
  FILE *file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(bytes, 1, length, file) != length || fclose(file) != 0) {
    fprintf(stderr, "ride_record: cannot write %s\n", path.c_str());
    return 1;
  }
  printf("  %d riders shot, final score %d, %zu bytes: %s\n", shots, Glo.score, length, path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  edge = argc > 1 && strcmp(argv[1], "--edge") == 0;
  oldPage = argc > 1 && strcmp(argv[1], "--old-page") == 0;
  if (edge || oldPage) argv++, argc--;
  if (argc < 2) {
    fprintf(stderr, "usage: ride_record [--edge | --old-page] <folder> [name]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  int failures = 0;
  for (const Ride &ride : Rides()) {
    if (argc > 2 ? strcmp(argv[2], ride.name) != 0 : ride.onlyByName) continue;
    failures += Record(ride, argv[1]);
  }
  return failures ? 1 : 0;
}
