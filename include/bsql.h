// The SQL the two stores share: the schema's numbered migrations and the
// queries SQLite and PostgreSQL read alike, each written once. A parameter
// is ?; a word in braces is one the two databases spell differently, which
// each store's dialect gives.
#pragma once

#include <string>
#include <vector>

// How one database spells what the two do not share.
struct BSQLDIALECT {
  const char *name;   // "SQLite": starts its errors
  const char *key;    // {key}: the rides' id column, numbered by the database
  const char *bytes;  // {bytes}: a column of bytes
  const char *int64;  // {int64}: a 64-bit whole number
  bool numbered;      // parameters as $1, $2... rather than ?
};

// The schema's own record: the numbers of the migrations run.
extern const char BSQL_VERSION_TABLE[];
extern const char BSQL_VERSION[];
// A ride and its rank on its options' board (0 unless verified), then its
// position, table and note.
extern const char BSQL_FIND[];
// A ride of the same bytes (sha256), or queued or listed with the same
// result: its id.
extern const char BSQL_SAME[];
// The work queued by one submitter (submitter), and by all.
extern const char BSQL_QUEUED_BY[];
extern const char BSQL_QUEUED[];
// A ride queued: sha256, name, options, address, submitter, result, work,
// bytes, play_ms, submitted; gives its id.
extern const char BSQL_ADD[];
// The next ride a worker may take at now: of the submitter served longest
// ago (never, first), the cheapest, then the oldest.
extern const char BSQL_NEXT[];
// The submitter of ride id served at now: now, id.
extern const char BSQL_SERVED[];
// A lease renewed: until, id. Given up: id.
extern const char BSQL_RENEW[];
extern const char BSQL_RELEASE[];
// Rejected rides' bytes emptied: empty bytes, finished before. Submitters
// served before with nothing queued forgotten: before.
extern const char BSQL_FORGET[];
extern const char BSQL_FORGET_SUBMITTERS[];
// A verified ride's bytes.
extern const char BSQL_BYTES[];
// A board: options, table, limit.
extern const char BSQL_BOARD[];
// Tickets: one issued (position, issued, address); those never used
// forgotten (issued before); one used (sha256, now, position) unless taken;
// one read (position).
extern const char BSQL_ADD_TICKET[];
extern const char BSQL_FORGET_TICKETS[];
extern const char BSQL_USE_TICKET[];
extern const char BSQL_TICKET[];
// A secret kept unless there is one (name, value); one read (name).
extern const char BSQL_ADD_SECRET[];
extern const char BSQL_SECRET[];
// A ride just listed counted in its score's buckets: id.
extern const char BSQL_COUNTED[];
// A verdict on a ride still queued: status, score, reason, finished, id.
extern const char BSQL_FINISH[];

// Shared text in the dialect's words and parameters.
std::string BSQLText(const char *shared, const BSQLDIALECT &dialect);

// The schema's version once every migration has run.
int BSQLLatest();

// The statements that bring a database at version up to date, in the
// dialect: each later migration's, then the one recording its number.
// Throws BSTOREError when the version is newer than this board's.
std::vector<std::string> BSQLMigrations(long long version, const BSQLDIALECT &dialect);
