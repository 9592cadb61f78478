// Hostile command lines and random buttons through the real start-up, the
// title and whole games on the virtual clock. Each case runs in a child
// process (start-up and errors end in exit()) and must end in a defined way:
// the hand-over after games that came back to the title, --help's listing
// with status 0, status 0 where the case closed the window, or an error line
// with status 1.
//
//   thornwhirl_fuzz [--first SEED] [--count N]   cases SEED .. SEED+N-1
//   thornwhirl_fuzz --seed SEED --verbose        one case, its output shown
//
// Run from the build folder (the sounds are found as data/).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "io.h"
#include "level.h"
#include "main.h"
#include "platform.h"

// A size the allocator cannot give is a null return, as in the plain build,
// where SDL then refuses the mode; the sanitizer would report it instead.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

std::string emptyFolder;  // no data/ in it

const char *const kKeys[] = {"xscreen", "yscreen",  "depth",     "scaler",    "speed",
                             "accel",   "turning",  "enemynear", "emin",      "emax",
                             "mspeed",  "collide",  "precision", "basetrees", "inctrees",
                             "level",   "enemies",  "lives"};
const char *const kExtremes[] = {"0",           "-1",  "1",   "2147483647", "-2147483648",
                                 "65536",       "abc", "",    "2",          "3",
                                 "4",           "16",  "17",  "100",        "-100",
                                 "32767",       "-32768",     "4294967296", "99999999999999999999",
                                 "-99999999999999999999",     "7abc",       " 12", "+5",
                                 "0x10",        "1e3", "--",  "-",          "8",
                                 "24",          "32"};
const char *const kBadKeys[] = {"-xscreen", "---speed", "--XSCREEN", "--speed=5", "--",
                                "-",        "",         "--nosuch",  "xscreen",   "--lives "};

struct Press {
  Uint32 at;
  bool key;   // keyboard key rather than a joystick button
  int code;   // button number or SDLKey
  bool down;
};

struct Case {
  unsigned seed;
  std::vector<std::string> args;  // without the program name
  std::vector<Press> presses;
  bool noSound = false;  // no audio driver: the sound start-up must fail
  bool noData = false;   // no data/ folder: a sound file must fail to load
  Uint32 closeAt = 0;    // when set, the window's close button then
};

std::string Quoted(const std::string &arg) {
  if (!arg.empty() && arg.find_first_of(" '\"\\$`!*?;&|<>()") == std::string::npos) return arg;
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string CommandLine(const Case &c) {
  std::string line;
  if (c.noSound) line += "SDL_AUDIODRIVER=none ";
  if (c.noData) line += "(no data/) ";
  if (c.closeAt != 0) line += "(window closed at " + std::to_string(c.closeAt) + " ms) ";
  line += "thornwhirl";
  for (const std::string &arg : c.args) line += " " + Quoted(arg);
  return line;
}

// The value of an option: an extreme, a small or any int, or junk.
std::string Value(std::mt19937 &rng, const std::string &key) {
  switch (rng() % 8) {
    case 0:
    case 1:
    case 2: return kExtremes[rng() % std::size(kExtremes)];
    case 3: return std::to_string(static_cast<int>(rng()));
    case 4: return std::to_string(static_cast<int>(rng() % 2001) - 1000);
    case 5: return std::to_string(static_cast<int>(rng() % 200));
    case 6: {
      // A plausible value for the option, so that many cases get to play.
      if (key == "xscreen") return std::to_string(16 + rng() % 400);
      if (key == "yscreen") return std::to_string(16 + rng() % 300);
      if (key == "depth") return std::vector<std::string>{"8", "16", "24", "32", "0"}[rng() % 5];
      if (key == "scaler") return std::to_string(2 + rng() % 8);
      return std::to_string(rng() % 300);
    }
    default: {
      std::string junk;
      const char chars[] = "0123456789-+ abcxyz.=\t";
      for (unsigned n = rng() % 6; n > 0; n--) junk += chars[rng() % (sizeof chars - 1)];
      return junk;
    }
  }
}

Case MakeCase(unsigned seed) {
  std::mt19937 rng(seed * 2654435761u + 12);
  Case c;
  c.seed = seed;
  unsigned options = rng() % 7;
  for (unsigned i = 0; i < options; i++) {
    unsigned pick = rng() % 100;
    std::string key;
    if (pick < 80) {
      key = kKeys[rng() % std::size(kKeys)];
      c.args.push_back("--" + key);
    } else if (pick < 88 && !c.args.empty()) {
      c.args.push_back(c.args[rng() % c.args.size()]);  // a repeated key or value
      continue;
    } else if (pick < 98) {
      c.args.push_back(kBadKeys[rng() % std::size(kBadKeys)]);
    } else {
      c.args.push_back(rng() % 2 ? "--help" : "-h");
      continue;
    }
    // A key without a value, now and then, also at the end.
    if (rng() % 12 == 0) continue;
    c.args.push_back(Value(rng, key));
  }
  // SDL's dummy video driver sizes its buffer in whole bytes rounded down
  // but its pixels rounded up, and clears past the end at a depth that is
  // not a multiple of 8 (9..31, 15 among them): a fault of that driver alone (X11
  // takes these depths), kept away from here.
  for (size_t i = 0; i + 1 < c.args.size(); i++) {
    if (c.args[i] != "--depth") continue;
    long depth = strtol(c.args[i + 1].c_str(), nullptr, 10);
    if (depth > 8 && depth < 32 && depth % 8 != 0) c.args[i + 1] = "16";
  }

  c.noSound = rng() % 40 == 0;
  c.noData = !c.noSound && rng() % 40 == 0;

  // Random buttons and keys, each let go again, then SELECT held for 2 s
  // every 3 s: it leaves a level for the title, and ends the program there.
  // Held longer than the night banner, which reads no buttons, so that with
  // no riders (every level cleared at once) a frame still sees it.
  Uint32 t = 20 + rng() % 200;
  const Uint32 playUntil = 200 + rng() % 3000;
  static const SDLKey kPlayKeys[] = {SDLK_UP,    SDLK_DOWN,   SDLK_LEFT, SDLK_RIGHT, SDLK_SPACE,
                                     SDLK_LCTRL, SDLK_RETURN, SDLK_a,    SDLK_F11};
  while (t < playUntil) {
    Press press{t, false, 0, true};
    unsigned pick = rng() % 100;
    if (pick < 30) press.code = PLAT_BUTTON_START;
    else if (pick < 45) press.code = PLAT_BUTTON_UP;  // faster
    else if (pick < 50) press.code = PLAT_BUTTON_SELECT;  // now and then
    else if (pick < 75) press.code = static_cast<int>(rng() % 19);
    else {
      press.key = true;
      press.code = rng() % 50 == 0 ? SDLK_ESCAPE : kPlayKeys[rng() % std::size(kPlayKeys)];
    }
    c.presses.push_back(press);
    press.at = t + 10 + rng() % 600;
    press.down = false;
    c.presses.push_back(press);
    t += rng() % 150;
  }
  if (rng() % 30 == 0) c.closeAt = 20 + rng() % (playUntil + 3000);
  for (int i = 0; i < 8; i++) {
    Uint32 at = playUntil + 1000 + 3000 * i;
    c.presses.push_back({at, false, 9, true});
    c.presses.push_back({at + 2000, false, 9, false});
  }
  return c;
}

// In the child: the game as started from a shell, on the virtual clock.
[[noreturn]] void RunChild(const Case &c, int reportFd) {
  if (c.noSound) setenv("SDL_AUDIODRIVER", "none", 1);
  if (c.noData && chdir(emptyFolder.c_str()) != 0) _exit(70);
  // Forests and riders differ from case to case, and repeat on a replay.
  PLATForestAt(c.seed);
  // A hang that does not even move the virtual clock.
  alarm(120);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "thornwhirl");
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  harness::Start(0);
  IOInitialise();
  PLATRideKeep(1);  // as the program's main() does
  for (const Press &p : c.presses) {
    if (p.key)
      harness::Key(p.at, static_cast<SDLKey>(p.code), p.down);
    else
      harness::Button(p.at, p.code, p.down);
  }
  if (c.closeAt != 0) {
    SDL_Event close{};
    close.type = SDL_QUIT;
    harness::Event(c.closeAt, close);
  }
  static int levels = 0;
  harness::FakeLevel([](LEVELINFO *level) {
    levels++;
    return harness::RealLevel(level);
  });
  int result = MAINRun(static_cast<int>(args.size()), argv.data());
  const std::vector<std::string> handOver = {"SDL_Quit", "chdir /usr/gp2x",
                                             "execl /usr/gp2x/gp2xmenu /usr/gp2x/gp2xmenu"};
  // F11 switches to full screen and back on the way.
  std::vector<std::string> calls;
  for (const std::string &call : harness::Calls())
    if (call != "SDL_WM_ToggleFullScreen") calls.push_back(call);
  dprintf(reportFd, "returned %d levels %d handover %d frames %d virtual ms %u\n", result, levels,
          calls == handOver ? 1 : 0, harness::Updates(), harness::Now());
  exit(0);
}

std::string ReadAll(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

int TempFile() {
  char path[] = "/tmp/thornwhirl_fuzz_out_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    perror("mkstemp");
    exit(2);
  }
  unlink(path);
  return fd;
}

const char kListing[] =
    "Parameters --xscreen [320] --yscreen [240] --depth [16] --scaler [4] --speed [100] "
    "--accel [100] --turning [100] --enemynear [75] --emin [80] --emax [120] --mspeed [100] "
    "--collide [100] --precision [100] --basetrees [3] --inctrees [1] --level [1] "
    "--enemies [2] --lives [3]\n\n";
const std::regex kStartUp(
    "Creating [1-9][0-9]? different size trees\\.\nCreating the player sprites\\.\n"
    "Creating enemy and missile sprites\\.\nCreating digit graphics\\.\n");
const std::regex kErrorLine("\n\nThornwhirl 3D Error : [a-z]+ \\[[0-9]+\\]\n\n");
const std::regex kNoRoom(
    "Thornwhirl 3D: a sprite sheet -?[0-9]+ pixels wide \\(--xscreen -?[0-9]+ times --scaler "
    "-?[0-9]+\\) has no room for a tree; give a larger --scaler\n");
const std::regex kNoAudio("Warning: Couldn't set 22050 Hz 16-bit audio\n Reason: [^\n]*\n");
const std::regex kNoWav("Mix_LoadWAV: [^\n]*\n");
const std::regex kRideNotKept("Thornwhirl 3D: ride not kept: [^\n]*\n");

struct Outcome {
  bool ok;
  std::string kind;  // how it ended, or what was wrong
};

Outcome Judge(const Case &c, int status, const std::string &out, const std::string &whole,
              const std::string &report) {
  // A game whose ride could not be kept warns on the way.
  std::string err = whole;
  for (std::smatch m; std::regex_search(err, m, kRideNotKept) && m.position(0) == 0;)
    err = err.substr(static_cast<size_t>(m.length(0)));
  if (WIFSIGNALED(status)) return {false, "killed by signal " + std::to_string(WTERMSIG(status))};
  int code = WEXITSTATUS(status);
  bool help = false;
  for (const std::string &arg : c.args) help = help || arg == "-h" || arg == "--help";
  if (help) {
    if (code == 0 && out == kListing && err.empty()) return {true, "help listing"};
    return {false, "help wanted, status " + std::to_string(code)};
  }
  if (code == 0) {
    int returned = -1, levels = 0, handOver = 0;
    sscanf(report.c_str(), "returned %d levels %d handover %d", &returned, &levels, &handOver);
    if (returned == 0 && handOver == 1 && err.empty() && std::regex_match(out, kStartUp))
      return {true, levels > 0 ? "games, back to the title" : "title, no game"};
    // The close button ends the program where it is, with status 0.
    if (c.closeAt != 0 && report.empty() && err.empty() && std::regex_match(out, kStartUp))
      return {true, "window closed"};
    return {false, "status 0 without the hand-over or with other output"};
  }
  if (code != 1) return {false, "status " + std::to_string(code)};
  std::smatch m;
  if (out.empty() && std::regex_match(err, kNoRoom)) return {true, "no room for a tree"};
  if (std::regex_match(err, m, kErrorLine)) {
    // Any start-up lines before it, in full.
    if (out.empty() || std::regex_match(out, kStartUp)) {
      std::string line = m.str(0);
      return {true, "error line:" + line.substr(line.find(':') + 1, line.find(']') - line.find(':'))};
    }
  }
  if (err.empty() && out.size() > 0) {
    // The sound start-up's failures, only where the case took the sound away.
    std::string tail = out;
    std::smatch start;
    if (std::regex_search(out, start, kStartUp) && start.position(0) == 0)
      tail = out.substr(static_cast<size_t>(start.length(0)));
    if (c.noSound && std::regex_match(tail, kNoAudio)) return {true, "no sound device"};
    if (c.noData && std::regex_match(tail, kNoWav)) return {true, "no sound file"};
  }
  return {false, "status 1 without a known error line"};
}

Outcome RunCase(const Case &c, bool verbose) {
  int out = TempFile(), err = TempFile(), report = TempFile();
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    RunChild(c, report);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string outText = ReadAll(out), errText = ReadAll(err), reportText = ReadAll(report);
  close(out);
  close(err);
  close(report);
  Outcome outcome = Judge(c, status, outText, errText, reportText);
  if (verbose || !outcome.ok) {
    printf("%s seed %u: %s\n  %s\n", outcome.ok ? "ok" : "FAILED", c.seed, outcome.kind.c_str(),
           CommandLine(c).c_str());
    if (verbose) printf("  report: %s", reportText.c_str());
    printf("  stdout: %.600s\n  stderr: %.1500s\n", outText.c_str(), errText.c_str());
  }
  return outcome;
}

}  // namespace

int main(int argc, char **argv) {
  // Headless, as under ctest.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  unsigned first = 1, count = 500;
  bool verbose = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--first" && i + 1 < argc) first = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
    else if (arg == "--count" && i + 1 < argc) count = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
    else if (arg == "--seed" && i + 1 < argc) first = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10)), count = 1;
    else if (arg == "--verbose") verbose = true;
    else {
      fprintf(stderr, "usage: %s [--first SEED] [--count N] [--seed SEED] [--verbose]\n", argv[0]);
      return 2;
    }
  }
  char folder[] = "/tmp/thornwhirl_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    perror("mkdtemp");
    return 2;
  }
  emptyFolder = folder;
  // The rides the games keep go to a folder of our own, not the user's.
  const std::string rides = emptyFolder + "/rides";
  setenv("XDG_DATA_HOME", rides.c_str(), 1);
  printf("fuzz cases %u .. %u\n", first, first + count - 1);
  int passed = 0, failed = 0;
  std::map<std::string, int> endings;
  for (unsigned i = 0; i < count; i++) {
    Outcome outcome = RunCase(MakeCase(first + i), verbose);
    (outcome.ok ? passed : failed)++;
    if (outcome.ok) endings[outcome.kind]++;
  }
  std::filesystem::remove_all(folder);
  for (const auto &[kind, n] : endings) printf("  %5d %s\n", n, kind.c_str());
  if (failed > 0) printf("replay one: thornwhirl_fuzz --seed SEED --verbose (from the build folder)\n");
  printf("%d passed, %d failed\n", passed, failed);
  return failed > 0 ? 1 : 0;
}
