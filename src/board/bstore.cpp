/*
 * Opens PostgreSQL for either of its URL schemes and SQLite for any other string, ignoring
 * connections there, and tells wall-clock time in milliseconds.
 */
#include "bstore.h"

#include <chrono>

#include "bpg.h"
#include "bsqlite.h"

std::unique_ptr<BSTORE> BSTOREOpen(const std::string &database, int connections) {
  if (database.starts_with("postgresql://") || database.starts_with("postgres://"))
    return BPGOpen(database, connections);
  return BSQLITEOpen(database);
}

long long BSTORENow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
