// The board's settings: where it listens, its database and page, its
// workers and its limits, from the environment (THORNWHIRL_BOARD_*, PORT).
#pragma once

#include <string>
#include <vector>

#include "bverify.h"

struct BSETTINGS {
  int port = 8100;                       // on 127.0.0.1 only
  std::string database = "board.sqlite";  // a SQLite file, or postgresql://...
  std::string page;                      // the page's folder; none to serve the board alone
  int workers = 1;                       // verifying threads in this process
  int ratePerMinute = 10;                // rides a minute from one client (brate.h); 0 for no limit
  int maxPlayMinutes = 60;               // longest ride taken
  int ticketSlackSeconds = 60;           // a ranked ride's window after its ticket and play
  int timeoutSeconds = 10;               // for a whole request (line, headers, body), and idle
  int threads = 4;                       // threads serving connections (each many at once)
  int connections = 1000;                // connections open at once
  int perClient = 16;                    // of them from one address (IPv6: one /64), proxies aside
  std::vector<std::string> proxies;      // peers whose X-Forwarded-For is believed, as inet_ntop writes them
  std::string origins;                   // pages elsewhere that may use the API: "https://a,https://b" or "*"
  BVERIFYSETTINGS verify;
  // Processor seconds of replay queued: one submitter's (an address, an
  // IPv6 /64) and everyone's.
  BSTOREBOUNDS queue = {120, 1800};
};

// The settings from the environment over the defaults; gives 0 and why when
// one is not a number in its range or there is no replay program to run.
int BSETTINGSRead(BSETTINGS *settings, std::string *error);
