// The board's HTTP side: the API (a ride sent, a ride's verdict and bytes,
// the board), the page served beside it, the answers to pages served
// elsewhere (CORS), and a reason in every refusal.
#pragma once

#include "brate.h"
#include "bsettings.h"
#include "bstore.h"

namespace httplib {
class Server;
}

// Readies server to serve the API and the page: its threads, limits and
// timeouts, the routes on store, and the headers every answer carries.
void BROUTESSetUp(httplib::Server &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate);
