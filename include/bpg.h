// The board's storage in PostgreSQL: a few connections shared by the
// threads, parameterised statements only, a worker's claim by
// FOR UPDATE SKIP LOCKED; a connection lost (the server restarted) is
// opened again once before a call fails.
#pragma once

#include "bstore.h"

std::unique_ptr<BSTORE> BPGOpen(const std::string &url, int connections);
