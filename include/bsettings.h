// The board's settings: where it listens, its database and page, its
// workers and its limits, from the environment (THORNWHIRL_BOARD_*, PORT).
#pragma once

#include <string>

#include "bverify.h"

struct BSETTINGS {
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
  // Processor seconds of replay queued: one submitter's (an address, an
  // IPv6 /64) and everyone's.
  BSTOREBOUNDS queue = {120, 1800};
};

// The settings from the environment over the defaults; gives 0 and why when
// one is not a number in its range or there is no replay program to run.
int BSETTINGSRead(BSETTINGS *settings, std::string *error);
