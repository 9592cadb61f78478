// Sound start-up: the audio device, the three effects and the two ways it stops.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "globals.h"
#include "harness.h"
#include "sound.h"
#include "startup.h"

namespace {

void StartGame() {
  static char name[] = "thornwhirl";
  char *argv[] = {name, nullptr};
  GLOInitialise(1, argv);
}

std::string Cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Sound, OpensTheDeviceAndLoadsThreeAudibleEffects) {
  StartGame();
  sound_init();

  int frequency = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_GE(Mix_QuerySpec(&frequency, &format, &channels), 1) << "the device is open";
  EXPECT_EQ(frequency, 22050);
  EXPECT_EQ(format, AUDIO_S16LSB);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Mix_VolumeMusic(-1), 25);

  // Converted to the device's 22050 Hz 16-bit stereo: 4 bytes a sample frame.
  struct Effect {
    Mix_Chunk *chunk;
    const char *name;
  } effects[] = {{missile, "laser"}, {dirchange, "move"}, {hithim, "shot"}};
  for (const Effect &effect : effects) {
    SCOPED_TRACE(effect.name);
    ASSERT_NE(effect.chunk, nullptr);
    double seconds = effect.chunk->alen / 4 / 22050.0;
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.6);
    const Sint16 *samples = reinterpret_cast<const Sint16 *>(effect.chunk->abuf);
    int peak = 0;
    for (Uint32 i = 0; i < effect.chunk->alen / 2; i++) peak = std::max(peak, std::abs(int{samples[i]}));
    EXPECT_GT(peak, 8000) << "too quiet to hear";
  }
  EXPECT_NE(missile, dirchange);
  EXPECT_NE(dirchange, hithim);
}

TEST(SoundDeathTest, NoAudioDeviceStopsWithTheWarningOnStandardOutput) {
  const std::string out = Cwd() + "/sound_test_open.out";
  remove(out.c_str());
  StartGame();
  // With the audio subsystem shut and an unknown driver named, SDL finds no
  // device when the mixer asks for one.
  EXPECT_EXIT(
      {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        if (!freopen(out.c_str(), "w", stdout)) abort();
        sound_init();
      },
      testing::ExitedWithCode(1), "^$");
  // The reason is SDL's: sdl12-compat passes on SDL2's refusal of the driver.
  const std::string reason = harness::SdlIsCompat() ? "Audio target 'no-such-driver' not available"
                                                    : "No available audio device";
  EXPECT_EQ(ReadFile(out), "Warning: Couldn't set 22050 Hz 16-bit audio\n Reason: " + reason + "\n");
}

// The check opens the device as sound_init does and leaves SDL's audio shut,
// so the game can start it afresh, with the silent driver if need be. Run in
// a child each, with SDL's audio not yet started.
TEST(SoundDeathTest, TheCheckTellsWhetherTheDeviceOpens) {
  // sdl12-compat crashes when the sound device is opened a second time in
  // one process (seen under qemu): the game opens it once, and its launchers
  // run the check as a program of its own.
  if (harness::SdlIsCompat()) GTEST_SKIP() << "the device opened twice in one process";
  struct Case {
    const char *driver;
    int opens;
    const char *reason;
  } cases[] = {{"dummy", 1, ""}, {"no-such-driver", 0, "No available audio device"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EXIT(
        {
          SDL_QuitSubSystem(SDL_INIT_AUDIO);
          setenv("SDL_AUDIODRIVER", c.driver, 1);
          char reason[256] = "";
          const int opens = sound_check(reason, sizeof reason);
          if (opens != c.opens || strcmp(reason, c.reason) != 0 || SDL_WasInit(SDL_INIT_AUDIO) != 0) {
            fprintf(stderr, "opens %d, reason \"%s\"", opens, reason);
            exit(2);
          }
          // The game's own start then opens the device named.
          setenv("SDL_AUDIODRIVER", "dummy", 1);
          if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) exit(3);
          sound_init();
          exit(0);
        },
        testing::ExitedWithCode(0), "^$");
  }
}

// SDL_mixer's own texts for the two ways a load fails.
const char kMissing[] = "Mix_LoadWAV_RW with NULL src";
const char kNotWav[] = "Unrecognized sound file type";

struct LoadCase {
  const char *name;
  bool laser, move, shot;            // which files are good (the others are absent)
  const char *garbage;               // a file present but not a WAV, or null
  const char *reason;
};

void PrintTo(const LoadCase &c, std::ostream *os) { *os << c.name; }

class SoundLoadDeathTest : public testing::TestWithParam<LoadCase> {};

// Every load is made before the first check, so the reason printed is the
// last failing load's, whichever file is reported first.
TEST_P(SoundLoadDeathTest, StopsWithTheLastLoadsReasonOnStandardOutput) {
  const LoadCase &c = GetParam();
  const std::string build = Cwd();
  const std::string dir = build + "/sound_test_" + c.name;
  const std::string out = dir + ".out";
  remove(out.c_str());
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/data").c_str(), 0755);
  const char *files[] = {"laser.wav", "move.wav", "shot.wav"};
  const bool good[] = {c.laser, c.move, c.shot};
  for (int i = 0; i < 3; i++) {
    std::string target = dir + "/data/" + files[i];
    remove(target.c_str());
    if (good[i]) {
      std::ofstream(target, std::ios::binary) << ReadFile(build + "/data/" + files[i]);
    } else if (c.garbage && std::string(c.garbage) == files[i]) {
      std::ofstream(target) << "this is not a sound file, only some text that is long enough";
    }
  }
  StartGame();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) abort();
        if (!freopen(out.c_str(), "w", stdout)) abort();
        sound_init();
      },
      testing::ExitedWithCode(1), "^$");
  EXPECT_EQ(ReadFile(out), std::string("Mix_LoadWAV: ") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundLoadDeathTest,
    testing::Values(
        LoadCase{"no_files", false, false, false, nullptr, kMissing},
        // The effect that is never played is still required.
        LoadCase{"no_move", true, false, true, nullptr, kMissing},
        // laser.wav is reported first, but shot.wav failed last.
        LoadCase{"no_laser_bad_shot", false, true, false, "shot.wav", kNotWav},
        LoadCase{"bad_laser_no_shot", false, true, false, "laser.wav", kMissing}),
    [](const testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

}  // namespace
