// The board's storage in one SQLite file: one connection, one writer at a
// time (BEGIN IMMEDIATE), which gives the queue the same rules as
// PostgreSQL's row locks.
#pragma once

#include "bstore.h"

std::unique_ptr<BSTORE> BSQLITEOpen(const std::string &path);
