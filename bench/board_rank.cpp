// The board's storage figures: the size of 100,000 rides as the database
// keeps them, and the time to find a ride and its rank on a board of
// 300,000 (through the store, as GET /api/rides/ID does).
//   board_rank DATABASE RIDES_FOLDER
// DATABASE is a SQLite file or postgresql://...; it should be empty.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bride.h"
#include "bstore.h"

using Clock = std::chrono::steady_clock;

constexpr int kSized = 5000, kRanked = 300000, kLookups = 200;

namespace {
// Plain SQL on the same database, for filling it fast and reading its size.
struct Database {
  bool postgres;
  sqlite3 *lite = nullptr;
  PGconn *pg = nullptr;
  explicit Database(const std::string &url) : postgres(url.starts_with("postgres")) {
    if (postgres)
      pg = PQconnectdb(url.c_str());
    else
      sqlite3_open(url.c_str(), &lite);
  }
  ~Database() {
    if (pg) PQfinish(pg);
    if (lite) sqlite3_close(lite);
  }
  long long Number(const std::string &sql) {
    long long value = -1;
    if (postgres) {
      PGresult *result = PQexec(pg, sql.c_str());
      if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = std::atoll(PQgetvalue(result, 0, 0));
      else if (PQresultStatus(result) != PGRES_COMMAND_OK)
        fprintf(stderr, "board_rank: %s", PQerrorMessage(pg));
      PQclear(result);
      return value;
    }
    char *message = nullptr;
    sqlite3_exec(
        lite, sql.c_str(),
        [](void *out, int, char **values, char **) {
          *static_cast<long long *>(out) = values[0] ? std::atoll(values[0]) : 0;
          return 0;
        },
        &value, &message);
    if (message) fprintf(stderr, "board_rank: %s\n", message), sqlite3_free(message);
    return value;
  }
  long long Size() {
    return postgres ? Number("SELECT pg_total_relation_size('rides')")
                    : Number("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
  }
};
}  // namespace

// Milliseconds per Find of ride id, over kLookups.
static double _Lookup(BSTORE *store, long long id, int *rank) {
  BSTORERIDE ride;
  const auto start = Clock::now();
  for (int i = 0; i < kLookups; i++) store->Find(id, &ride);
  *rank = ride.rank;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kLookups;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: board_rank DATABASE RIDES_FOLDER\n");
    return 2;
  }
  std::vector<std::string> rides;
  for (const auto &entry : std::filesystem::directory_iterator(argv[2])) {
    std::ifstream file(entry.path(), std::ios::binary);
    rides.emplace_back((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  std::unique_ptr<BSTORE> store = BSTOREOpen(argv[1], 1);
  Database db(argv[1]);

  // Size: listed rides with the regression rides' bytes, through the store
  // (one commit each, as the board stores them).
  const long long empty = db.Size();
  size_t bytes = 0;
  for (int i = 0; i < kSized; i++) {
    BSTORENEW ride;
    ride.bytes = rides[i % rides.size()] + std::to_string(i);  // each its own
    bytes += ride.bytes.size();
    ride.sha256 = BRIDESha256(reinterpret_cast<const uint8_t *>(ride.bytes.data()), ride.bytes.size());
    ride.name = "rider " + std::to_string(i % 1000);
    ride.address = ride.submitter = "203.0.113." + std::to_string(i % 250);
    ride.result = std::to_string(i) + " 0123456789abcdef ";
    ride.work = 2;
    ride.submitted = 1700000000000LL + i;
    ride.playMillis = 20000;
    const long long id = store->Add(ride, BSTOREBOUNDS()).id;
    store->Finish(id, true, (i * 7919) % 100000, "", ride.submitted + 1000);
  }
  if (db.postgres) db.Number("VACUUM ANALYZE rides");
  const long long sized = db.Size();
  printf("size: %d listed rides of %.0f bytes each on average take %.1f MB: %.0f MB per 100,000\n", kSized,
         static_cast<double>(bytes) / kSized, (sized - empty) / 1e6, (sized - empty) / 1e6 * 100000 / kSized);

  // Rank: the rest of 300,000 listed rides on one board, filled by SQL.
  const std::string series = db.postgres ? "SELECT generate_series(" + std::to_string(kSized + 1) + "::bigint, " +
                                               std::to_string(kRanked) + ") AS i"
                                         : "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(kSized + 1) +
                                               " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                               std::to_string(kRanked) + ") SELECT i FROM n";
  const std::string blob = db.postgres ? "'\\x00'::bytea" : "x'00'";
  db.Number("INSERT INTO rides (sha256, name, options, address, submitter, result, work, bytes, play_ms, submitted,"
            " status, score, finished) SELECT 'fill ' || i, 'rider', '', '203.0.113.1', '203.0.113.1', NULL, 2, " +
            blob + ", 20000, 1700000000000 + i, 'verified', (i * 7919) % 100000, 1700000000000 + i FROM (" + series +
            ") AS s");
  // Their buckets counted as the board counts each ride it lists.
  db.Number("DELETE FROM ranks");
  db.Number("INSERT INTO ranks (options, level, bucket, rides)"
            " SELECT r.options, l.level, (r.score + 2147483648) / l.size, COUNT(*) FROM rides r, levels l"
            " WHERE r.status = 'verified' GROUP BY r.options, l.level, (r.score + 2147483648) / l.size");
  db.Number(db.postgres ? "VACUUM ANALYZE" : "ANALYZE");
  printf("rank: %lld listed rides on one board\n", db.Number("SELECT COUNT(*) FROM rides WHERE status = 'verified'"));
  const long long lowest = db.Number("SELECT id FROM rides ORDER BY score, submitted DESC, id DESC LIMIT 1");
  const long long middle = db.Number("SELECT id FROM rides WHERE score = 50000 ORDER BY id LIMIT 1");
  const long long top = db.Number("SELECT id FROM rides ORDER BY score DESC, submitted, id LIMIT 1");
  for (const auto &[what, id] : {std::pair{"the lowest", lowest}, {"one in the middle", middle}, {"the best", top}}) {
    int rank = 0;
    const double millis = _Lookup(store.get(), id, &rank);
    printf("  %s (rank %d): %.2f ms a lookup\n", what, rank, millis);
  }
  return 0;
}
