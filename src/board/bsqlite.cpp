/*
 * Keeps rides, tickets and secrets in a SQLite file, over one connection that threads share behind
 * a mutex. Operations prepare SQL, mostly the shared texts spelled for SQLite, bind values and
 * step through rows; those whose reads and writes must agree run in a transaction that rolls back
 * unless committed. Opening the store also brings its schema up to date. A ride enters through
 * Add, is leased by Claim, may have its lease renewed or released, and leaves the queue through
 * Finish. Failures to prepare or step become BSTOREError.
 */
#include "bsqlite.h"

#include <sqlite3.h>

#include <mutex>
#include <string>

#include "bsql.h"

// What SQLite spells its own way; its parameters are the shared ?.
static const BSQLDIALECT kDialect = {"SQLite", "INTEGER PRIMARY KEY AUTOINCREMENT", "BLOB", "INTEGER", false};

namespace {

// One prepared statement, finalised when it goes out of scope.
class Statement {
 public:
  // When this throws, the destructor does not run, but SQLite leaves statement_ null after a
  // failed prepare, so nothing leaks.
  Statement(sqlite3 *db, const std::string &sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(statement_); }
  // The binders return the statement so that calls chain into Step. Parameters count from 1,
  // columns from 0.
  Statement &Bind(int at, long long value) {
    sqlite3_bind_int64(statement_, at, value);
    return *this;
  }
  Statement &Bind(int at, const std::string &text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the status in Finish may
    // be gone before Step.
    sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement &BindNull(int at) {
    sqlite3_bind_null(statement_, at);
    return *this;
  }
  Statement &BindBlob(int at, const std::string &bytes) {
    sqlite3_bind_blob(statement_, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // 1 while there is a row to read.
  int Step() {
    // A broken constraint or a lock not obtained in time shows up here and throws.
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return 1;
    if (result != SQLITE_DONE) Fail();
    return 0;
  }
  long long Int(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) {
    // Reading as a blob with its byte count keeps zero bytes inside the data. SQLite gives a null
    // pointer for NULL and for an empty blob, and both become "".
    const void *data = sqlite3_column_blob(statement_, column);
    return data ? std::string(static_cast<const char *>(data), sqlite3_column_bytes(statement_, column)) : "";
  }

 private:
  [[noreturn]] void Fail() { throw BSTOREError(std::string("SQLite: ") + sqlite3_errmsg(db_)); }
  sqlite3 *db_;
  sqlite3_stmt *statement_ = nullptr;
};

// The mutex is not recursive, so the public methods must not call one another. In each the lock is
// declared before the transaction, and that before its statements: on the way out statements are
// finalised first, then the rollback runs, and only then is the lock released.
class SqliteStore : public BSTORE {
 public:
  explicit SqliteStore(const std::string &path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails, and it must still be
      // closed. The message is copied first because it belongs to that connection.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw BSTOREError("SQLite: " + path + ": " + message);
    }
    // Other processes (workers, a second board) write the same file: wait
    // for their turn rather than fail. WAL lets readers go on meanwhile; a
    // commit is on the disk before the answer leaves.
    sqlite3_busy_timeout(db_, 30000);
    // Before the first table, or it has no effect: lets Forget shrink the file.
    Exec("PRAGMA auto_vacuum=INCREMENTAL;");
    // Must stay outside a transaction, where SQLite would not switch to WAL, and so before
    // Migrate.
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    Migrate();
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  // Checks for a duplicate, then the submitter's share, then the whole queue, and inserts only if
  // all three pass. A refusal returns early and lets the transaction roll back with nothing
  // written.
  BSTOREADDED Add(const BSTORENEW &ride, const BSTOREBOUNDS &bounds) override {
    std::lock_guard<std::mutex> hold(lock_);
    // The write lock first: another process adding at once waits its turn,
    // and the bounds count what it added.
    Transaction transaction(this);
    BSTOREADDED added;
    Statement same(db_, BSQLText(BSQL_SAME, kDialect));
    // The same sha256 matches a ride of any status, the same result only a queued or verified one.
    // An empty result turns into NULL in the query and matches nothing.
    if (same.Bind(1, ride.sha256).Bind(2, ride.result).Step()) {
      added.outcome = BSTORE_DUPLICATE;
      added.id = same.Int(0);
      return added;
    }
    Statement mine(db_, BSQLText(BSQL_QUEUED_BY, kDialect));
    mine.Bind(1, ride.submitter).Step();
    // A bound of 0 means no limit, and a submitter with nothing queued gets in whatever the size.
    // With a bound of 100, 60 queued and 50 new is refused, while 0 queued and 500 new passes.
    if (bounds.submitterWork > 0 && mine.Int(0) > 0 && mine.Int(0) + ride.work > bounds.submitterWork) {
      added.outcome = BSTORE_SUBMITTER_FULL;
      added.queued = mine.Int(0);
      return added;
    }
    Statement all(db_, BSQLText(BSQL_QUEUED, kDialect));
    all.Step();
    if (bounds.totalWork > 0 && all.Int(0) > 0 && all.Int(0) + ride.work > bounds.totalWork) {
      added.outcome = BSTORE_QUEUE_FULL;
      added.queued = all.Int(0);
      return added;
    }
    Statement insert(db_, BSQLText(BSQL_ADD, kDialect));
    insert.Bind(1, ride.sha256).Bind(2, ride.name).Bind(3, ride.options).Bind(4, ride.address);
    insert.Bind(5, ride.submitter).Bind(6, ride.result).Bind(7, ride.work).BindBlob(8, ride.bytes);
    // The statement stores a forest of -1 as NULL, and Find turns it back into -1.
    insert.Bind(9, ride.playMillis).Bind(10, ride.submitted).Bind(11, ride.forest);
    insert.Bind(12, ride.listing).Bind(13, ride.note).Step();
    added.outcome = BSTORE_ADDED;
    added.id = insert.Int(0);
    insert.Step();  // to its end: the statement done before the commit
    transaction.Commit();
    return added;
  }

  int Find(long long id, BSTORERIDE *ride) override {
    std::lock_guard<std::mutex> hold(lock_);
    Statement find(db_, BSQLText(BSQL_FIND, kDialect));
    // An unknown id leaves *ride untouched.
    if (!find.Bind(1, id).Step()) return 0;
    ride->id = find.Int(0);
    ride->name = find.Text(1);
    ride->options = find.Text(2);
    ride->status = find.Text(3);
    ride->reason = find.Text(4);
    ride->score = static_cast<int>(find.Int(5));
    ride->submitted = find.Int(6);
    ride->playMillis = find.Int(7);
    // 0 unless verified. Among verified scores 900, 700, 700 in one table, the later 700 gets 1 +
    // 1 higher + 1 earlier equal = 3.
    ride->rank = static_cast<int>(find.Int(8));
    ride->forest = find.Int(9);
    ride->listing = find.Text(10);
    ride->note = find.Text(11);
    return 1;
  }

  int Bytes(long long id, std::string *bytes) override {
    std::lock_guard<std::mutex> hold(lock_);
    Statement find(db_, BSQLText(BSQL_BYTES, kDialect));
    // Only a verified ride's bytes are given out; a queued or rejected one looks the same as an
    // unknown id.
    if (!find.Bind(1, id).Step()) return 0;
    *bytes = find.Text(0);
    return 1;
  }

  std::vector<BSTORERIDE> Board(const std::string &options, const std::string &listing, int limit) override {
    std::lock_guard<std::mutex> hold(lock_);
    Statement board(db_, BSQLText(BSQL_BOARD, kDialect));
    board.Bind(1, options).Bind(2, listing).Bind(3, limit);
    std::vector<BSTORERIDE> rides;
    while (board.Step()) {
      BSTORERIDE ride;
      ride.id = board.Int(0);
      ride.name = board.Text(1);
      ride.score = static_cast<int>(board.Int(2));
      ride.submitted = board.Int(3);
      ride.playMillis = board.Int(4);
      ride.options = options;
      ride.listing = listing;
      ride.status = "verified";
      // The row's position serves as rank because the query sorts as Find counts: score, then
      // earlier submission, then lower id.
      ride.rank = static_cast<int>(rides.size()) + 1;
      rides.push_back(ride);
    }
    return rides;
  }

  // Leases the next waiting ride, which stays 'queued' until Finish. If the lease runs out first,
  // a later Claim can take the ride again with attempts one higher.
  int Claim(long long now, long long leaseMillis, BSTOREWORK *work) override {
    std::lock_guard<std::mutex> hold(lock_);
    Transaction transaction(this);
    // The submitter served longest ago goes first, one never served counting as 0; then the least
    // work, then the lowest id. If A was served at 500 and B never, B's ride precedes an older one
    // of A's.
    Statement next(db_, BSQLText(BSQL_NEXT, kDialect));
    if (!next.Bind(1, now).Step()) return 0;
    work->id = next.Int(0);
    Statement lease(db_,
                    "UPDATE rides SET lease_until = ?, attempts = attempts + 1 WHERE id = ?"
                    " RETURNING bytes, play_ms, attempts");
    // Claimed at 1000 for 60000 ms, the ride is passed over until 61000 and free again from that
    // moment.
    lease.Bind(1, now + leaseMillis).Bind(2, work->id).Step();
    work->bytes = lease.Text(0);
    work->playMillis = lease.Int(1);
    work->attempts = static_cast<int>(lease.Int(2));
    // SQLite refuses a COMMIT while a writing statement is unfinished.
    lease.Step();
    // Stamping the submitter with now sends it to the back of the turns.
    Statement served(db_, BSQLText(BSQL_SERVED, kDialect));
    served.Bind(1, now).Bind(2, work->id).Step();
    transaction.Commit();
    return 1;
  }

  int Renew(long long id, long long until) override {
    std::lock_guard<std::mutex> hold(lock_);
    Statement renew(db_, BSQLText(BSQL_RENEW, kDialect));
    renew.Bind(1, until).Bind(2, id).Step();
    // 0 tells the caller that the ride is unknown or already has its verdict.
    return sqlite3_changes(db_) == 1;
  }

  // Clears the lease so the next Claim may take the ride at once, and takes back the attempt that
  // Claim counted. A finished ride is left as it is.
  void Release(long long id) override {
    std::lock_guard<std::mutex> hold(lock_);
    Statement release(db_, BSQLText(BSQL_RELEASE, kDialect));
    release.Bind(1, id).Step();
  }

  long long Forget(long long before) override {
    std::lock_guard<std::mutex> hold(lock_);
    long long emptied;
    {
      Transaction transaction(this);
      Statement forget(db_, BSQLText(BSQL_FORGET, kDialect));
      // An empty blob, not NULL, which the column forbids. The row itself stays, so its sha256
      // still marks a resubmission as a duplicate, and its length of 0 keeps it from being emptied
      // and counted again.
      forget.BindBlob(1, std::string()).Bind(2, before).Step();
      // Read before the next statement, whose own changes would replace the count.
      emptied = sqlite3_changes(db_);
      // A submitter with rides still queued is kept, so that its place in the turns is not lost.
      Statement submitters(db_, BSQLText(BSQL_FORGET_SUBMITTERS, kDialect));
      submitters.Bind(1, before).Step();
      transaction.Commit();
    }
    // The pages emptied go back to the file system (a database made with
    // incremental auto-vacuum; in an older one they are reused).
    if (emptied > 0) Exec("PRAGMA incremental_vacuum");
    return emptied;
  }

  void Finish(long long id, bool verified, int score, const std::string &reason, long long now) override {
    std::lock_guard<std::mutex> hold(lock_);
    Transaction transaction(this);
    Statement finish(db_, BSQLText(BSQL_FINISH, kDialect));
    finish.Bind(1, std::string(verified ? "verified" : "rejected")).Bind(2, score).Bind(3, reason);
    finish.Bind(4, now).Bind(5, id).Step();
    // The update touches only a queued ride, so a second verdict changes no row and the ride can't
    // be counted twice in the ranks.
    const bool listed = verified && sqlite3_changes(db_) == 1;
    // Adds the ride to one bucket at each level, in the same transaction so that ranks and rides
    // agree. A score of 1000 falls at level 1 into (1000 + 2147483648) / 16 = 134217790.
    if (listed) Statement(db_, BSQLText(BSQL_COUNTED, kDialect)).Bind(1, id).Step();
    transaction.Commit();
    // Adds 1 or 0, and only after the commit has succeeded.
    listings_ += listed;
  }

  void AddTicket(long long position, long long issued, const std::string &address, long long forgetBefore) override {
    std::lock_guard<std::mutex> hold(lock_);
    Transaction transaction(this);
    // Unused tickets issued before forgetBefore go first, so they don't pile up. If the insert
    // then fails, as on a position already present, the deletion is rolled back too.
    Statement(db_, BSQLText(BSQL_FORGET_TICKETS, kDialect)).Bind(1, forgetBefore).Step();
    Statement(db_, BSQLText(BSQL_ADD_TICKET, kDialect)).Bind(1, position).Bind(2, issued).Bind(3, address).Step();
    transaction.Commit();
  }

  int UseTicket(long long position, const std::string &sha256, long long now, long long *issued,
                long long *used) override {
    std::lock_guard<std::mutex> hold(lock_);
    Transaction transaction(this);
    // Takes the ticket only if no ride has it yet; the read that follows tells who holds it. The
    // same sha256 coming again gets BSTORE_TICKET_THIS with the time of its first use, another
    // gets BSTORE_TICKET_TAKEN.
    Statement(db_, BSQLText(BSQL_USE_TICKET, kDialect)).Bind(1, sha256).Bind(2, now).Bind(3, position).Step();
    Statement ticket(db_, BSQLText(BSQL_TICKET, kDialect));
    const int found = ticket.Bind(1, position).Step();
    // A reading statement may stay on its row across a COMMIT, so ticket is still read below.
    transaction.Commit();
    if (!found) return BSTORE_TICKET_UNKNOWN;
    if (ticket.Text(1) != sha256) return BSTORE_TICKET_TAKEN;
    *issued = ticket.Int(0);
    *used = ticket.Int(2);
    return BSTORE_TICKET_THIS;
  }

  std::string Secret(const std::string &name, const std::string &fresh) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Does nothing when the name exists, so the first value stays and later callers get that one
    // back, whatever fresh they bring.
    Statement(db_, BSQLText(BSQL_ADD_SECRET, kDialect)).Bind(1, name).Bind(2, fresh).Step();
    Statement secret(db_, BSQLText(BSQL_SECRET, kDialect));
    if (!secret.Bind(1, name).Step()) throw BSTOREError("SQLite: a secret just kept is missing");
    return secret.Text(0);
  }

 private:
  // BEGIN IMMEDIATE: the write lock from the start, so two processes never
  // both read the same queued row and then both take it.
  class Transaction {
   public:
    explicit Transaction(SqliteStore *store) : store_(store) { store_->Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // Calls SQLite directly because Exec could throw, and an exception leaving a destructor ends
      // the program.
      if (!done_) sqlite3_exec(store_->db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      store_->Exec("COMMIT");
      // Reached only if COMMIT did not throw; otherwise the destructor still rolls back.
      done_ = true;
    }

   private:
    SqliteStore *store_;
    bool done_ = false;
  };

  void Exec(const std::string &sql) {
    char *message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // Copied before the free, as the message is SQLite's memory.
      const std::string text = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw BSTOREError("SQLite: " + text);
    }
  }

  // Holding the write lock, two processes opening a new file migrate one after the other, and the
  // second finds nothing left to do. The steps and their version rows commit together or not at
  // all.
  void Migrate() {
    Transaction transaction(this);
    Exec(BSQLText(BSQL_VERSION_TABLE, kDialect));
    long long version;
    {
      // Finished before the migrations: SQLite drops nothing under a statement still reading.
      Statement current(db_, BSQLText(BSQL_VERSION, kDialect));
      current.Step();
      // 0 for a new database, so every step runs; at 1, steps 2 and 3 do. A version above the
      // latest makes BSQLMigrations throw.
      version = current.Int(0);
    }
    for (const std::string &statement : BSQLMigrations(version, kDialect)) Exec(statement);
    transaction.Commit();
  }

  sqlite3 *db_ = nullptr;
  std::mutex lock_;
};

}  // namespace

// Throws BSTOREError rather than return null when the file can't be opened or migrated.
std::unique_ptr<BSTORE> BSQLITEOpen(const std::string &path) { return std::make_unique<SqliteStore>(path); }
