// The schema's numbered migrations on both databases: a database the board
// made at version 1, before the two stores shared their SQL, still opens
// with its rides and ends with the schema a new one gets; a database newer
// than the board is refused. And the shared SQL in each dialect's words.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "bsql.h"
#include "bstore.h"
#include "fixture.h"

namespace {

// Version 1 as the board wrote it then, each database in its own words, with
// one verified ride on it.
const char kVersionOneSqlite[] =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
    "CREATE TABLE rides ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " sha256 TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " options TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " bytes BLOB NOT NULL,"
    " play_ms INTEGER NOT NULL,"
    " submitted INTEGER NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'queued',"
    " score INTEGER,"
    " reason TEXT,"
    " lease_until INTEGER,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " finished INTEGER);"
    "CREATE INDEX rides_board ON rides (options, status, score DESC, submitted, id);"
    "CREATE INDEX rides_queue ON rides (status, id);"
    "INSERT INTO schema_version (version) VALUES (1);"
    "INSERT INTO rides (sha256, name, options, address, bytes, play_ms, submitted, status, score, finished)"
    " VALUES ('0ld', 'Ann', '', '127.0.0.1', X'6f6c64', 1000, 5, 'verified', 77, 6);";

// The same tables, indexes and ride as the SQLite text, with PostgreSQL's types and its decode()
// for the bytes. The INSERT names no id, so the ride takes 1 from the column's sequence and moves
// the sequence on. Were the id written out, the sequence would still stand at its start and the
// next ride added would collide with this one.
const char kVersionOnePostgres[] =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);"
    "CREATE TABLE rides ("
    " id BIGSERIAL PRIMARY KEY,"
    " sha256 TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " options TEXT NOT NULL,"
    " address TEXT NOT NULL,"
    " bytes BYTEA NOT NULL,"
    " play_ms BIGINT NOT NULL,"
    " submitted BIGINT NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'queued',"
    " score INTEGER,"
    " reason TEXT,"
    " lease_until BIGINT,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " finished BIGINT);"
    "CREATE INDEX rides_board ON rides (options, status, score DESC, submitted, id);"
    "CREATE INDEX rides_queue ON rides (status, id);"
    "INSERT INTO schema_version (version) VALUES (1);"
    "INSERT INTO rides (sha256, name, options, address, bytes, play_ms, submitted, status, score, finished)"
    " VALUES ('0ld', 'Ann', '', '127.0.0.1', decode('6f6c64', 'hex'), 1000, 5, 'verified', 77, 6);";

// Everything a schema is made of, one line each, sorted; and its versions.
const char kDescribeSqlite[] =
    "SELECT type || ' ' || name || ': ' || COALESCE(sql, '') FROM sqlite_master"
    " UNION ALL SELECT 'version ' || version FROM schema_version ORDER BY 1";
// PostgreSQL keeps no CREATE TABLE text to read back, so the tables are described from the
// catalog, a line a column. COALESCE matters: joining a NULL default with || would make the whole
// line NULL. UNIQUE and PRIMARY KEY show up through the indexes that back them.
const char kDescribePostgres[] =
    "SELECT 'column ' || table_name || ' ' || ordinal_position || ' ' || column_name || ' ' || data_type || ' ' ||"
    " is_nullable || ' ' || COALESCE(column_default, '') FROM information_schema.columns"
    " WHERE table_schema = 'public'"
    " UNION ALL SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname = 'public'"
    " UNION ALL SELECT 'sequence ' || sequence_name || ' ' || data_type FROM information_schema.sequences"
    " WHERE sequence_schema = 'public'"
    " UNION ALL SELECT 'version ' || version FROM schema_version ORDER BY 1";

// Runs each test once per database. GetParam() picks the database and the matching SQL text
// together, so a text in one dialect never reaches the other.
class BoardSchema : public testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so no test database is made where no
    // server answers.
    if (GetParam() == Database::kPostgres && PostgresUrl().empty())
      GTEST_SKIP() << "no PostgreSQL (./dev board-test starts one)";
  }
  // Goes to the database by its URL, not through the store, so what a test plants or reads back
  // does not depend on the code it checks.
  std::vector<std::string> Sql(const TestDatabase &database, const std::string &sql) {
    return DatabaseSql(GetParam(), database.url(), sql);
  }
  // A database as the board made it at version 1.
  std::unique_ptr<TestDatabase> VersionOne() {
    auto database = std::make_unique<TestDatabase>(GetParam());
    Sql(*database, GetParam() == Database::kSqlite ? kVersionOneSqlite : kVersionOnePostgres);
    return database;
  }
  // Reads schema_version, so the database must already have its schema, from VersionOne or from a
  // store opened on it.
  std::vector<std::string> Describe(const TestDatabase &database) {
    return Sql(database, GetParam() == Database::kSqlite ? kDescribeSqlite : kDescribePostgres);
  }
};

TEST_P(BoardSchema, AVersionOneDatabaseOpensWithItsRides) {
  const auto database = VersionOne();
  // Opening is what migrates; no separate call is made for it.
  const auto store = BSTOREOpen(database->url(), 1);
  BSTORERIDE ride;
  ASSERT_EQ(store->Find(1, &ride), 1);
  EXPECT_EQ(ride.name, "Ann");
  EXPECT_EQ(ride.status, "verified");
  EXPECT_EQ(ride.score, 77);
  EXPECT_EQ(ride.rank, 1);
  std::string bytes;
  ASSERT_EQ(store->Bytes(1, &bytes), 1);
  // The hex 6f6c64 in the planted row: 6f is o, 6c is l, 64 is d.
  EXPECT_EQ(bytes, "old");
  // Listed before there were tickets: among the unranked rides now.
  EXPECT_EQ(ride.listing, "unranked");
  // Both tables are asked, since a migrated ride must be missing from the ranked one as well as
  // present in the other.
  EXPECT_TRUE(store->Board("", "ranked", 10).empty());
  ASSERT_EQ(store->Board("", "unranked", 10).size(), 1u);

  BSTORENEW next;
  // Any text unlike the planted 0ld will do: the column is UNIQUE, and a repeat could not be added
  // as a new row.
  next.sha256 = "new";
  next.bytes = "new";
  const BSTOREADDED added = store->Add(next, BSTOREBOUNDS());
  EXPECT_EQ(added.id, 2);  // its ids go on from the old ones
  EXPECT_EQ(added.outcome, BSTORE_ADDED);
}

TEST_P(BoardSchema, AVersionOneDatabaseEndsWithTheSchemaOfANewOne) {
  std::vector<std::string> migrated, made;
  {
    const auto database = VersionOne();
    // The returned store is dropped at the end of this statement, so the schema is described after
    // the store is gone.
    BSTOREOpen(database->url(), 1);
    migrated = Describe(*database);
  }
  {
    const TestDatabase database(GetParam());
    BSTOREOpen(database.url(), 1);
    made = Describe(database);
  }
  // Strict on purpose: SQLite's lines hold the stored CREATE text, so the same columns spelled or
  // spaced differently fail, and PostgreSQL's hold each column's position, so a different column
  // order fails too.
  EXPECT_EQ(migrated, made);
  std::vector<std::string> versions;
  // Every migration must leave a row of its own: with a latest version of 3, the rows are 1, 2 and
  // 3, not a single 3.
  for (int version = 1; version <= BSQLLatest(); version++) versions.push_back("version " + std::to_string(version));
  std::vector<std::string> recorded;
  for (const std::string &line : made) {
    if (line.starts_with("version ")) recorded.push_back(line);
  }
  EXPECT_EQ(recorded, versions);
}

TEST_P(BoardSchema, ASchemaNewerThanTheBoardIsRefused) {
  const TestDatabase database(GetParam());
  // The first opening makes the schema_version table that the INSERT below needs.
  BSTOREOpen(database.url(), 1);
  const int newer = BSQLLatest() + 1;
  Sql(database, "INSERT INTO schema_version (version) VALUES (" + std::to_string(newer) + ")");
  // Caught by hand because the message is checked too; FAIL() ends the test if the opening
  // succeeds.
  try {
    BSTOREOpen(database.url(), 1);
    FAIL() << "opened";
  } catch (const BSTOREError &refused) {
    EXPECT_EQ(refused.what(), std::string(DatabaseName(GetParam())) + ": the database's schema (" +
                                  std::to_string(newer) + ") is newer than this board's");
  }
}

// The generator puts the database's name in each test's name, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Both, BoardSchema, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database> &info) { return DatabaseName(info.param); });

TEST(BoardSql, TheDialectsWords) {
  // The cases show the fields at work: K, B and L replace {key}, {bytes} and {int64}, and the last
  // field turns each ? into $1, $2 and so on, counted from the left.
  const BSQLDIALECT marked = {"M", "K", "B", "L", false}, numbered = {"N", "K", "B", "L", true};
  struct Case {
    const char *shared;
    // A reference, so both dialects must outlive the cases; they are declared first for that.
    const BSQLDIALECT &dialect;
    std::string text;  // "" when refused
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t WHERE b = ? AND c = ?", marked, "SELECT a FROM t WHERE b = ? AND c = ?"},
      {"SELECT a FROM t WHERE b = ? AND c = ?", numbered, "SELECT a FROM t WHERE b = $1 AND c = $2"},
      {"CREATE TABLE t (id {key}, b {bytes}, n {int64}, m {int64})", numbered,
       "CREATE TABLE t (id K, b B, n L, m L)"},
      {"CREATE TABLE t (n {int32})", marked, ""},  // a word no dialect spells
      {"CREATE TABLE t (n {int64)", marked, ""},
  };
  for (const Case &c : cases) {
    // The two refused texts differ: {int32} is a closed but unknown word, while {int64) never
    // closes its brace. Both must throw rather than pass on to the database as written.
    if (c.text.empty()) {
      EXPECT_THROW(BSQLText(c.shared, c.dialect), std::logic_error) << c.shared;
    } else {
      EXPECT_EQ(BSQLText(c.shared, c.dialect), c.text) << c.shared;
    }
  }
}

}  // namespace
