// The board's HTTP side: the API (a ride sent, a ride's verdict and bytes,
// the board), the page served beside it, the answers to pages served
// elsewhere (CORS), and a reason in every refusal.
#pragma once

#include "brate.h"
#include "bsettings.h"
#include "bstore.h"

#include "bhttp.h"

// The server's threads, limits, deadlines and the headers on every answer.
BHTTPSETTINGS BROUTESHttp(const BSETTINGS &settings);
// Readies server to serve the API on store and the page's files.
void BROUTESSetUp(BHTTPSERVER &server, BSTORE *store, const BSETTINGS &settings, BRATE *rate);
