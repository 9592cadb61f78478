// thornwhirl-board: the high-score service. It takes rides over HTTP, keeps
// them in its store, has workers replay each one, lists those whose replay
// ends on the recorded score, and serves the game's page beside the board.
#pragma once

#include <string>

#include "bverify.h"

struct BOARDSETTINGS {
  int port = 8100;                       // on 127.0.0.1 only
  std::string database = "board.sqlite";  // a SQLite file, or postgresql://...
  std::string page;                      // the page's folder; none to serve the board alone
  int workers = 1;                       // verifying threads in this process
  int ratePerMinute = 10;                // rides a minute from one address; 0 for no limit
  int maxPlayMinutes = 60;               // longest ride taken
  int timeoutSeconds = 10;               // for a client's every read and write
  int threads = 32;                      // requests served at once
  bool behindProxy = false;              // the client's address from X-Forwarded-For
  std::string origins;                   // pages elsewhere that may use the API: "https://a,https://b" or "*"
  BVERIFYSETTINGS verify;
};

// The settings from the environment (THORNWHIRL_BOARD_*, PORT); gives 0 and
// why when one is not a number in its range.
int BOARDSettings(BOARDSETTINGS *settings, std::string *error);

// thornwhirl-board [--worker]: serves until SIGINT or SIGTERM. --worker runs
// the workers alone, with no HTTP. Gives the exit status.
int BOARDRun(int argc, char **argv);
