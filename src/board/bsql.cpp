#include "bsql.h"

#include <cstring>
#include <stdexcept>

#include "bstore.h"

// The schema, one step a number, each step its statements; a step once
// shipped never changes.
static const std::vector<std::vector<const char *>> kMigrations = {
    // 1: rides, their verdicts and the queue.
    {"CREATE TABLE rides ("
     " id {key},"
     " sha256 TEXT NOT NULL UNIQUE,"
     " name TEXT NOT NULL,"
     " options TEXT NOT NULL,"
     " address TEXT NOT NULL,"
     " bytes {bytes} NOT NULL,"
     " play_ms {int64} NOT NULL,"
     " submitted {int64} NOT NULL,"
     " status TEXT NOT NULL DEFAULT 'queued',"
     " score INTEGER,"
     " reason TEXT,"
     " lease_until {int64},"
     " attempts INTEGER NOT NULL DEFAULT 0,"
     " finished {int64})",
     "CREATE INDEX rides_board ON rides (options, status, score DESC, submitted, id)",
     "CREATE INDEX rides_queue ON rides (status, id)"},
    // 2: tickets, the rides' tables (ranked, a day's, unranked) and the
    // board's secrets.
    {"CREATE TABLE tickets ("
     " forest {int64} PRIMARY KEY,"
     " issued {int64} NOT NULL,"
     " address TEXT NOT NULL,"
     " sha256 TEXT,"
     " used {int64})",
     "CREATE INDEX tickets_unused ON tickets (used, issued)",
     "CREATE TABLE secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
     "ALTER TABLE rides ADD COLUMN forest {int64}",
     "ALTER TABLE rides ADD COLUMN listing TEXT NOT NULL DEFAULT 'unranked'",
     "ALTER TABLE rides ADD COLUMN listing_note TEXT NOT NULL DEFAULT 'played without a ticket'",
     "DROP INDEX rides_board",
     "CREATE INDEX rides_board ON rides (listing, options, status, score DESC, submitted, id)"},
    // 3: the queue's shares and turns, results verified once, rejected rides
    // emptied after a while, and the rank counted on the board's index.
    {"ALTER TABLE rides ADD COLUMN submitter TEXT NOT NULL DEFAULT ''",
     "ALTER TABLE rides ADD COLUMN result TEXT",
     "ALTER TABLE rides ADD COLUMN work INTEGER NOT NULL DEFAULT 0",
     "UPDATE rides SET submitter = address",
     "CREATE INDEX rides_waiting ON rides (submitter) WHERE status = 'queued'",
     "CREATE UNIQUE INDEX rides_result ON rides (result) WHERE status IN ('queued', 'verified')",
     "CREATE INDEX rides_kept ON rides (finished) WHERE status = 'rejected' AND length(bytes) > 0",
     "CREATE TABLE submitters (submitter TEXT PRIMARY KEY, served {int64} NOT NULL)",
     // The listed rides of each table counted by score in buckets of 16^level scores, so
     // that a rank sums at most 15 buckets a level rather than count rides.
     "CREATE TABLE levels (level INTEGER PRIMARY KEY, size {int64} NOT NULL)",
     "INSERT INTO levels (level, size) VALUES (0, 1), (1, 16), (2, 256), (3, 4096), (4, 65536), (5, 1048576),"
     " (6, 16777216), (7, 268435456)",
     "CREATE TABLE ranks (listing TEXT NOT NULL, options TEXT NOT NULL, level INTEGER NOT NULL, bucket {int64} NOT NULL,"
     " rides {int64} NOT NULL, PRIMARY KEY (listing, options, level, bucket))",
     "INSERT INTO ranks (listing, options, level, bucket, rides)"
     " SELECT r.listing, r.options, l.level, (r.score + 2147483648) / l.size, COUNT(*) FROM rides r, levels l"
     " WHERE r.status = 'verified' GROUP BY r.listing, r.options, l.level, (r.score + 2147483648) / l.size"},
};

const char BSQL_VERSION_TABLE[] = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
const char BSQL_VERSION[] = "SELECT COALESCE(MAX(version), 0) FROM schema_version";

// Rank: verified rides of the same options and table ahead of this one, best score
// first, then the earlier submission, then the lower id. Those of a higher
// score are the buckets above the ride's own under the same parent, at each
// level (score + 2^31 made positive), one range of the ranks' key a level (a
// join would let PostgreSQL read them all); those of the same score are
// counted on the board's index.
const char BSQL_FIND[] =
    "SELECT id, name, options, status, COALESCE(reason, ''), COALESCE(score, 0), submitted, play_ms,"
    " CASE WHEN status = 'verified' THEN 1"
    "  + (SELECT SUM((SELECT COALESCE(SUM(k.rides), 0) FROM ranks k WHERE k.listing = r.listing AND k.options = r.options"
    "     AND k.level = l.level AND k.bucket > (r.score + 2147483648) / l.size"
    "     AND k.bucket < ((r.score + 2147483648) / l.size / 16 + 1) * 16)) FROM levels l)"
    "  + (SELECT COUNT(*) FROM rides o WHERE o.listing = r.listing AND o.options = r.options AND o.status = 'verified' AND o.score = r.score"
    "     AND (o.submitted < r.submitted OR (o.submitted = r.submitted AND o.id < r.id)))"
    " ELSE 0 END, COALESCE(forest, -1), listing, listing_note FROM rides r WHERE id = ?";

const char BSQL_COUNTED[] =
    "INSERT INTO ranks (listing, options, level, bucket, rides)"
    " SELECT r.listing, r.options, l.level, (r.score + 2147483648) / l.size, 1 FROM rides r, levels l WHERE r.id = ?"
    " ON CONFLICT (listing, options, level, bucket) DO UPDATE SET rides = ranks.rides + 1";

const char BSQL_SAME[] =
    "SELECT id FROM rides WHERE sha256 = ?"
    " UNION ALL SELECT id FROM rides WHERE result = NULLIF(?, '') AND status IN ('queued', 'verified') LIMIT 1";

const char BSQL_QUEUED_BY[] = "SELECT COALESCE(SUM(work), 0) FROM rides WHERE status = 'queued' AND submitter = ?";

const char BSQL_QUEUED[] = "SELECT COALESCE(SUM(work), 0) FROM rides WHERE status = 'queued'";

const char BSQL_ADD[] =
    "INSERT INTO rides (sha256, name, options, address, submitter, result, work, bytes, play_ms, submitted,"
    " forest, listing, listing_note) VALUES (?, ?, ?, ?, ?, NULLIF(?, ''), ?, ?, ?, ?, NULLIF(CAST(? AS BIGINT), -1), ?, ?)"
    " RETURNING id";

const char BSQL_NEXT[] =
    "SELECT r.id FROM rides r LEFT JOIN submitters s ON s.submitter = r.submitter"
    " WHERE r.status = 'queued' AND (r.lease_until IS NULL OR r.lease_until <= ?)"
    " ORDER BY COALESCE(s.served, 0), r.work, r.id LIMIT 1";

const char BSQL_SERVED[] =
    "INSERT INTO submitters (submitter, served) SELECT submitter, ? FROM rides WHERE id = ?"
    " ON CONFLICT (submitter) DO UPDATE SET served = excluded.served";

const char BSQL_RENEW[] = "UPDATE rides SET lease_until = ? WHERE id = ? AND status = 'queued'";

const char BSQL_RELEASE[] =
    "UPDATE rides SET lease_until = NULL, attempts = attempts - 1 WHERE id = ? AND status = 'queued' AND attempts > 0";

const char BSQL_FORGET[] =
    "UPDATE rides SET bytes = ? WHERE status = 'rejected' AND length(bytes) > 0 AND finished < ?";

const char BSQL_FORGET_SUBMITTERS[] =
    "DELETE FROM submitters WHERE served < ?"
    " AND NOT EXISTS (SELECT 1 FROM rides r WHERE r.status = 'queued' AND r.submitter = submitters.submitter)";

const char BSQL_BYTES[] = "SELECT bytes FROM rides WHERE id = ? AND status = 'verified'";

const char BSQL_BOARD[] =
    "SELECT id, name, score, submitted, play_ms FROM rides WHERE status = 'verified' AND options = ? AND listing = ?"
    " ORDER BY score DESC, submitted, id LIMIT ?";

const char BSQL_ADD_TICKET[] = "INSERT INTO tickets (forest, issued, address) VALUES (?, ?, ?)";
const char BSQL_FORGET_TICKETS[] = "DELETE FROM tickets WHERE used IS NULL AND issued < ?";
const char BSQL_USE_TICKET[] = "UPDATE tickets SET sha256 = ?, used = ? WHERE forest = ? AND sha256 IS NULL";
const char BSQL_TICKET[] = "SELECT issued, COALESCE(sha256, ''), COALESCE(used, 0) FROM tickets WHERE forest = ?";
const char BSQL_ADD_SECRET[] = "INSERT INTO secrets (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING";
const char BSQL_SECRET[] = "SELECT value FROM secrets WHERE name = ?";

const char BSQL_FINISH[] =
    "UPDATE rides SET status = ?, score = ?, reason = ?, lease_until = NULL, finished = ?"
    " WHERE id = ? AND status = 'queued'";

// A word in braces as the dialect spells it; none for a word unknown.
static const char *_BSQLWord(const std::string &word, const BSQLDIALECT &dialect) {
  if (word == "key") return dialect.key;
  if (word == "bytes") return dialect.bytes;
  if (word == "int64") return dialect.int64;
  return nullptr;
}

std::string BSQLText(const char *shared, const BSQLDIALECT &dialect) {
  std::string text;
  int parameters = 0;
  for (const char *at = shared; *at; at++) {
    if (*at == '?' && dialect.numbered) {
      text += '$';
      text += std::to_string(++parameters);
    } else if (*at == '{') {
      const char *end = strchr(at, '}');
      const std::string word(at + 1, end ? end : at + 1);
      const char *spelled = end ? _BSQLWord(word, dialect) : nullptr;
      // Only the board's own texts come here: a word unknown is a slip in them.
      if (spelled == nullptr) throw std::logic_error("no {" + word + "} in the SQL dialects");
      text += spelled;
      at = end;
    } else {
      text += *at;
    }
  }
  return text;
}

int BSQLLatest() { return static_cast<int>(kMigrations.size()); }

std::vector<std::string> BSQLMigrations(long long version, const BSQLDIALECT &dialect) {
  if (version > BSQLLatest())
    throw BSTOREError(std::string(dialect.name) + ": the database's schema (" + std::to_string(version) +
                      ") is newer than this board's");
  std::vector<std::string> statements;
  for (long long step = version + 1; step <= BSQLLatest(); step++) {
    for (const char *statement : kMigrations[step - 1]) statements.push_back(BSQLText(statement, dialect));
    statements.push_back("INSERT INTO schema_version (version) VALUES (" + std::to_string(step) + ")");
  }
  return statements;
}
