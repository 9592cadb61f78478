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
};

const char BSQL_VERSION_TABLE[] = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
const char BSQL_VERSION[] = "SELECT COALESCE(MAX(version), 0) FROM schema_version";

// Rank: verified rides of the same options and table ahead of this one,
// best score first, then the earlier submission, then the lower id.
const char BSQL_FIND[] =
    "SELECT id, name, options, status, COALESCE(reason, ''), COALESCE(score, 0), submitted, play_ms,"
    " CASE WHEN status = 'verified' THEN 1 + (SELECT COUNT(*) FROM rides o"
    "  WHERE o.status = 'verified' AND o.options = r.options AND o.listing = r.listing AND (o.score > r.score OR"
    "  (o.score = r.score AND (o.submitted < r.submitted OR (o.submitted = r.submitted AND o.id < r.id)))))"
    " ELSE 0 END, COALESCE(forest, -1), listing, listing_note FROM rides r WHERE id = ?";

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
