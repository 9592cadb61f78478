// Time to build the sprite sheet (options, video mode, layout, every
// painter, the run-length copies of the cells), and the heap the copies hold.
//
// Instructions for one whole GLOInitialise are counted by
// bench/instructions.sh (`./dev instructions`), which prints them for every
// target; docs/performance.md has the figures and where they
// go. Each BuildSheet iteration also reopens the video mode.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cells.h"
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

static size_t HeapInUse() { return mallinfo2().uordblks; }

// Making the run-length copies of the cells (part of every start-up above),
// and the heap they hold once made: their surfaces, formats, blit maps and
// run-length data ("cell_bytes"), beside the sheet's pixels ("sheet_bytes").
static void MakeCells(benchmark::State &state) {
  std::vector<std::string> args = {"sheet_bench", "--xscreen", std::to_string(state.range(0)),
                                   "--yscreen", std::to_string(state.range(1))};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GLOInitialise(static_cast<int>(args.size()), argv.data());
  size_t cellBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CELLFree();
    size_t before = HeapInUse();
    state.ResumeTiming();
    CELLMake();
    cellBytes = HeapInUse() - before;
  }
  state.counters["cell_bytes"] = static_cast<double>(cellBytes);
  state.counters["sheet_bytes"] = static_cast<double>(Glo.sprites->pitch) * Glo.sprites->h;
  SDL_FreeSurface(Glo.sprites);
  Glo.sprites = nullptr;
}
BENCHMARK(MakeCells)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond);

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
