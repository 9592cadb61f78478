// What the ride tests share: a short game recorded through the program's own
// flow, and its playback on a clock and a stream of draws far from the
// recording's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "main.h"
#include "platform.h"
#include "ride.h"

using Bytes = std::vector<Uint8>;

inline int RunGame(std::vector<std::string> args) {
  args.insert(args.begin(), "thornwhirl");
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return MAINRun(static_cast<int>(args.size()), argv.data());
}

// Leaves the title with SELECT once a game has come back to it.
inline void LeaveAfterTheGame() {
  harness::OnUpdate([](int) {
    size_t length;
    static bool leaving;
    if (harness::Updates() == 1) leaving = false;
    if (!leaving && PLATLastRide(&length) != nullptr) {
      leaving = true;
      harness::Button(harness::Now() + 100, PLAT_BUTTON_SELECT, true);
    }
  });
}

inline Bytes LastRide() {
  size_t length;
  const Uint8 *bytes = PLATLastRide(&length);
  return bytes ? Bytes(bytes, bytes + length) : Bytes();
}

// Fixes the length and checksum after a change, as a forger would.
inline void Reseal(Bytes *ride) {
  RIDEPut32(ride->data() + 8, static_cast<Uint32>(ride->size()));
  RIDEPut32(ride->data() + 12, RIDECrc32(ride->data() + 16, ride->size() - 16));
}

struct Played {
  int finished, score;
  Uint64 hash;
};

class RideTest : public testing::Test {
 protected:
  void SetUp() override {
    PLATRideReset();
    harness::Start(0);
    IOInitialise();
  }
  void TearDown() override {
    harness::Stop();
    PLATRideReset();
  }

  // A short game at level 1: full speed, firing, a swerve, SELECT after 3 s.
  Bytes Record(std::vector<std::string> options = {}) {
    SetUp();
    PLATForestAt(place_);
    if (draw_) harness::OnDraw(draw_);
    harness::Button(500, PLAT_BUTTON_START, true);
    harness::Button(600, PLAT_BUTTON_START, false);
    harness::Button(700, PLAT_BUTTON_UP, true);
    harness::Button(1500, PLAT_BUTTON_RIGHT, true);
    harness::Button(1700, PLAT_BUTTON_START, true);
    harness::Button(1800, PLAT_BUTTON_START, false);
    harness::Button(1900, PLAT_BUTTON_RIGHT, false);
    harness::Button(2500, PLAT_BUTTON_UP, false);
    harness::Button(3500, PLAT_BUTTON_SELECT, true);
    harness::Button(3600, PLAT_BUTTON_SELECT, false);
    for (const auto &[at, event] : extra_) harness::Event(at, event);
    LeaveAfterTheGame();
    RunGame(options);
    recordedScore_ = Glo.score;
    harness::Stop();
    return LastRide();
  }

  // Plays a ride back through MAINRun on a clock far from the recording's,
  // at another place in the stream and stray buttons queued: none may matter.
  Played Play(const Bytes &ride, bool paced = false) {
    harness::Start(777777);
    IOInitialise();
    PLATForestAt(4242);
    harness::Button(777900, PLAT_BUTTON_LEFT, true);
    harness::Button(778000, PLAT_BUTTON_SELECT, true);
    RIDEINFO info;
    char error[256] = "";
    EXPECT_EQ(PLATReplay(ride.data(), ride.size(), paced, &info, error, sizeof error), 1) << error;
    std::vector<std::string> args(info.argv, info.argv + info.argc);
    RunGame(args);
    Played played{};
    played.finished = PLATReplayResult(&played.score, &played.hash);
    harness::Stop();
    PLATRideReset();
    return played;
  }

  int recordedScore_ = 0;
  uint64_t place_ = 0;                 // where Record's game starts in the stream
  std::function<int(int)> draw_;       // Record's world, when not the game's
  std::vector<std::pair<Uint32, SDL_Event>> extra_;  // more events for Record
};
