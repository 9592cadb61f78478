/*
 * Runs the board's process: reads the options and settings, opens the store, starts the verifying
 * workers, and serves HTTP unless --worker was given. One thread waits for SIGINT or SIGTERM, then
 * sets the stop flag the workers were given and stops the server. The threads are joined before
 * the return because they use the store, the flag and the server on this stack. It returns 0 after
 * a normal stop, 1 when the store or port cannot be opened, and 2 for bad options or settings.
 */
#include "board.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bhttp.h"
#include "brate.h"
#include "broutes.h"
#include "bsettings.h"
#include "bstore.h"
#include "bverify.h"

static const char kUsage[] =
    "usage: thornwhirl-board [--worker]\n"
    "Serves the high-score board (and the game's page) on 127.0.0.1, and\n"
    "verifies each ride by replaying it. --worker only verifies. The settings\n"
    "are environment variables: see docs/board.md, Settings.\n";

int BOARDRun(int argc, char **argv) {
  bool workerOnly = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--worker") == 0) {
      workerOnly = true;
    } else {
      fputs(kUsage, strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 ? stdout : stderr);
      return strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
  }
  BSETTINGS settings;
  std::string error;
  if (!BSETTINGSRead(&settings, &error)) {
    fprintf(stderr, "thornwhirl-board: %s\n", error.c_str());
    return 2;
  }
  // With no workers set, a worker-only process would have nothing to do and end at once.
  if (workerOnly && settings.workers == 0) settings.workers = 1;

  // Signals arrive at one thread that stops the rest; the replays start
  // with them unblocked (bverify).
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  // Must come before the threads below start, as they inherit the mask; a thread with these
  // signals unblocked could take one and end the process.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<BSTORE> store;
  try {
    store = BSTOREOpen(settings.database, settings.threads < 8 ? settings.threads : 8);
  } catch (const BSTOREError &failed) {
    fprintf(stderr, "thornwhirl-board: %s\n", failed.what());
    return 1;
  }

  std::atomic<bool> stop{false};
  BHTTPSERVER server(BROUTESHttp(settings));
  BRATE rate;
  rate.perMinute = settings.ratePerMinute;
  std::vector<std::thread> workers;
  if (settings.workers > 0) BVERIFYSweep();
  for (int i = 0; i < settings.workers; i++) workers.emplace_back(BVERIFYWork, store.get(), settings.verify, &stop);
  std::thread stopper([&] {
    int signal;
    // In worker-only mode the server is not listening, and Stop merely sets its flag.
    sigwait(&stopping, &signal);
    stop = true;
    server.Stop();
  });

  int status = 0;
  if (workerOnly) {
    fprintf(stderr, "thornwhirl-board: %d worker(s) verifying rides from %s\n", settings.workers,
            settings.database.c_str());
    for (std::thread &worker : workers) worker.join();
  } else {
    BROUTESSetUp(server, store.get(), settings, &rate);
    // Port 0: any free one, said on the first line (the tests read it).
    std::string failed;
    const int port = server.Listen("127.0.0.1", settings.port, &failed);
    if (port <= 0) {
      fprintf(stderr, "thornwhirl-board: %s\n", failed.c_str());
      status = 1;
    } else {
      printf("The board is on http://127.0.0.1:%d/ (Ctrl-C stops it)\n", port);
      fflush(stdout);
      server.Run();
    }
    stop = true;
  }
  // The stopper may still wait for a signal: one more ends it either way.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  for (std::thread &worker : workers) {
    // Worker-only mode has joined them already, and joining twice would throw.
    if (worker.joinable()) worker.join();
  }
  return status;
}
