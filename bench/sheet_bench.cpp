// Time to build the sprite sheet (options, video mode, layout, every painter).
//
// Instructions for one whole GLOInitialise (SDL start-up, video mode, sheet
// layout and every painter), counted with
//   valgrind --tool=callgrind --toggle-collect='GLOInitialise*' \
//     build/sheetshot /tmp/s.bmp [--xscreen 1280 --yscreen 960]
// on the RelWithDebInfo build with the dummy drivers ("Collected" line):
//   320 x 240:   32,755,608 instructions
//   1280 x 960: 739,111,271 instructions
// Each benchmark iteration also reopens the video mode; the painting of the
// sheet dominates, and it grows with the sheet's area.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "globals.h"

static void BuildSheet(benchmark::State &state) {
  std::vector<std::string> args = {"sheet_bench", "--xscreen", std::to_string(state.range(0)),
                                   "--yscreen", std::to_string(state.range(1))};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    GLOInitialise(static_cast<int>(args.size()), argv.data());
    benchmark::DoNotOptimize(Glo.sprites->pixels);
    state.PauseTiming();
    SDL_FreeSurface(Glo.sprites);
    Glo.sprites = nullptr;
    state.ResumeTiming();
  }
}
BENCHMARK(BuildSheet)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  benchmark::Initialize(&argc, argv);
  // Start-up prints its progress lines on stdout every build: keep them out
  // of the report, which goes to stderr.
  if (freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
