// Cost of one frame of play at 320 x 240 x 16 (and at 1280 x 960) in the
// heaviest scene: 100 trees, 16 riders and a missile in flight, the player at
// speed. The real LEVELRun is driven on the harness's virtual clock, so the
// 10 ms pacing costs a few tick readings and not 10 ms; each benchmark
// iteration is one attempt of kFrames frames.
//
// Instructions per frame, counted with
//   valgrind --tool=callgrind --toggle-collect='LEVELRun*' \
//     build/frame_bench --benchmark_min_time=0.01 --benchmark_filter=HeaviestFrame/320/240
// on the RelWithDebInfo build with the dummy drivers: "Collected" divided by
// the frames played (printed last). bench/instructions.sh runs it at both
// sizes (and the start-up counts) and does the division:
//   320 x 240:  172,224,462 / 400, 0.43 million a frame (522,569,810 / 400,
//               1.31 million, when every cell was blitted from the sheet)
//   1280 x 960: 774,899,934 / 400, 1.94 million a frame (18.4 million)
// attempt set-up included. Three quarters of it at 320 x 240 is now SDL's
// run-length blit of the cells' copies. The attempt is recorded as a ride,
// as in play (about 700 instructions a frame).
//
// Heap use: malloc, calloc, realloc and free are counted while frames run
// (from the third picture of an attempt to the third-last); "mallocs/frame"
// must stay 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "globals.h"
#include "harness.h"
#include "io.h"
#include "level.h"
#include "platform.h"
#include "sound.h"
#include "startup.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void __libc_free(void *pointer);
}

// Marker calls around what is measured, for bench/qemu_count.cpp, which
// counts a target's instructions between them. Each writes its own value so
// that no two are folded into one function.
volatile int benchWindow;
extern "C" __attribute__((noinline)) void BenchStartupOpen() { benchWindow = 1; }
extern "C" __attribute__((noinline)) void BenchStartupClose() { benchWindow = 2; }
extern "C" __attribute__((noinline)) void BenchFramesOpen() { benchWindow = 3; }
extern "C" __attribute__((noinline)) void BenchFramesClose() { benchWindow = 4; }

// The process's first GLOInitialise, the start-up a player waits for;
// callgrind collects inside it by name, qemu between the markers.
extern "C" __attribute__((noinline)) void BenchStartup(int argc, char **argv) {
  BenchStartupOpen();
  GLOInitialise(argc, argv);
  BenchStartupClose();
}

namespace {

bool counting = false;
long heapCalls = 0;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapCounted = false;  // -1 in the report: not measured
#else
constexpr bool kHeapCounted = true;
#endif

constexpr int kFrames = 200;
Mix_Chunk laserChunk, hitChunk;

long framesPlayed = 0;
long framesInAll = 0;  // every frame of the process, for the callgrind figure
long framesCounted = 0;

void PlayOneAttempt() {
  harness::Start(1000);
  IOInitialise();
  harness::Press(PLAT_BUTTON_UP);  // up: full speed after ten steps
  harness::Press(PLAT_BUTTON_START);  // fire held: a missile is nearly always in flight
  harness::OnUpdate([](int updates) {
    framesPlayed++;
    framesInAll++;
    if (updates == 3) counting = true;
    if (updates == kFrames - 2) counting = false;
    if (counting) framesCounted++;
    if (updates == kFrames - 1) harness::Press(PLAT_BUTTON_SELECT);
  });
  LEVELINFO level{0, 16, 100};
  // Recorded as every game is: the recorder's cost is part of the frame's.
  PLATRideArm();
  PLATRideStart(Glo.highScore);
  BenchFramesOpen();
  LEVELRun(&level);
  BenchFramesClose();
  Glo.highScore = PLATRideEnd(Glo.score, Glo.highScore, Glo.display);
  counting = false;
  harness::Stop();
}

void HeaviestFrame(benchmark::State &state) {
  std::vector<std::string> args = {"frame_bench", "--xscreen", std::to_string(state.range(0)),
                                   "--yscreen", std::to_string(state.range(1))};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  static bool started = false;
  if (started) {
    GLOInitialise(static_cast<int>(args.size()), argv.data());
  } else {
    started = true;
    BenchStartup(static_cast<int>(args.size()), argv.data());
  }
  missile = &laserChunk;
  hithim = &hitChunk;
  Glo.collide = 0;    // never crash
  Glo.precision = 0;  // the missile strikes nothing: every rider stays
  Glo.enemyMin = 0;   // riders stand still, so the moving player keeps them
  Glo.enemyMax = 1;   // in view at the near limit
  PlayOneAttempt();   // warm-up: the harness's own records reach their size
  framesPlayed = framesCounted = heapCalls = 0;

  for (auto _ : state) PlayOneAttempt();

  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(framesPlayed), benchmark::Counter::kIsRate);
  state.counters["mallocs/frame"] = kHeapCounted && framesCounted ? static_cast<double>(heapCalls) / framesCounted : -1;
}
BENCHMARK(HeaviestFrame)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond);

long framesShown = 0;  // every scaled frame of the process, for the callgrind figure

// The window's share of a frame: the 320 x 240 x 16 game shown at a whole
// factor (THORNWHIRL_SCALE, which the dummy driver honours as a window
// system's would). The copy does not depend on the picture: the title's will
// do. Counted with callgrind --toggle-collect='_PLATScale*' (the copy alone),
// divided by the frames shown (printed last); "mallocs/frame" must stay 0.
void ScaleStep(benchmark::State &state) {
  const std::string factor = std::to_string(state.range(0));
  setenv("THORNWHIRL_SCALE", factor.c_str(), 1);
  static char name[] = "frame_bench";
  char *argv[] = {name, nullptr};
  GLOInitialise(1, argv);
  unsetenv("THORNWHIRL_SCALE");
  if (SDL_GetVideoSurface()->w != 320 * state.range(0)) {
    state.SkipWithError("the window is not at the factor asked");
    return;
  }
  PLATShowFrame(Glo.display);  // warm-up
  framesShown++;
  long shown = 0;
  heapCalls = 0;
  counting = true;
  for (auto _ : state) {
    PLATShowFrame(Glo.display);
    shown++;
  }
  counting = false;
  framesShown += shown;
  state.counters["mallocs/frame"] = kHeapCounted && shown ? static_cast<double>(heapCalls) / shown : -1;
}
BENCHMARK(ScaleStep)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

// Counting wrappers around glibc's allocator (AddressSanitizer brings its own).
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *malloc(size_t size) {
  if (counting) heapCalls++;
  return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
  if (counting) heapCalls++;
  return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) {
  if (counting) heapCalls++;
  return __libc_realloc(pointer, size);
}
void free(void *pointer) {
  if (counting && pointer) heapCalls++;
  __libc_free(pointer);
}
}
#endif

int main(int argc, char **argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("THORNWHIRL_SCALE");  // the frame's figure is the game's alone
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("frames played in all: %ld\n", framesInAll);
  printf("frames shown in all: %ld\n", framesShown);
  return 0;
}
