/*
 * Keeps the board's rides, tickets and secrets in PostgreSQL over a fixed set of libpq connections
 * shared by the calling threads. A call borrows a connection through Use, directly or by way of
 * Transaction, which puts BEGIN and COMMIT around the work. Statements go out through Run with
 * their parameters apart from the SQL, and a failed one comes back as a BSTOREError. Use relies on
 * that exception to notice a broken connection, reset it and try again. The constructor brings the
 * tables up to date before the store can be used.
 */
#include "bpg.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "bsql.h"

// What PostgreSQL spells its own way, parameters included.
static const BSQLDIALECT kDialect = {"PostgreSQL", "BIGSERIAL PRIMARY KEY", "BYTEA", "BIGINT", true};

// Any number, the same in every board: serialises migrations between them.
static const char kMigrationLock[] = "SELECT pg_advisory_xact_lock(20583170)";
// Another: one ride added at a time, so that the queue's bounds hold.
static const char kAddLock[] = "SELECT pg_advisory_xact_lock(20583171)";

// The next ride's query, its time the second parameter of the statement
// around it.
static std::string _BPGNext() {
  std::string next = BSQLText(BSQL_NEXT, kDialect);
  // Only the first $1 is renumbered, so the query may name its time just once. In Claim, $1 is the
  // end of the lease and $2 the present time.
  return next.replace(next.find("$1"), 2, "$2");
}

namespace {

// One statement's parameters, as text unless marked binary.
struct Params {
  // Grows in step with formats: entry i of both describes parameter $i+1, so the order of the
  // chained calls is the numbering in the SQL.
  std::vector<std::string> values;
  std::vector<int> formats;
  Params &Text(const std::string &value) {
    values.push_back(value);
    formats.push_back(0);
    return *this;
  }
  Params &Int(long long value) { return Text(std::to_string(value)); }
  // Raw bytes need format 1: as text, a zero byte would end the value and a backslash would start
  // an escape.
  Params &Binary(const std::string &value) {
    values.push_back(value);
    formats.push_back(1);
    return *this;
  }
};

// A result, cleared when it goes out of scope.
class Result {
 public:
  explicit Result(PGresult *result) : result_(result) {}
  // Empties the source, so that the PGresult is cleared once; PQclear does nothing with a null
  // pointer.
  Result(Result &&other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  ~Result() { PQclear(result_); }
  int Rows() const { return PQntuples(result_); }
  // Takes the length from libpq rather than from a terminator, so a ride's zero bytes survive. An
  // SQL NULL reads as an empty string.
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
  }
  // Parses decimal text, so it is for results asked for in text format only. An SQL NULL gives 0.
  long long Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }
  ExecStatusType Status() const { return PQresultStatus(result_); }
  PGresult *get() const { return result_; }

 private:
  PGresult *result_;
};

// Callable from several threads: each call has a connection to itself while it runs, and when all
// are lent out the next call waits.
class PostgresStore : public BSTORE {
 public:
  PostgresStore(const std::string &url, int connections) {
    // At least one connection, even for 0 or less: with none, Use would wait forever.
    for (int i = 0; i < (connections < 1 ? 1 : connections); i++) {
      PGconn *connection = PQconnectdb(url.c_str());
      if (PQstatus(connection) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the connection and its message with it.
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw BSTOREError("PostgreSQL: " + message);
      }
      idle_.push_back(connection);
    }
    Use([](PGconn *c) {
      Run(c, "BEGIN");
      try {
        // Taken before the version is read: a second board starting now waits here until the first
        // commits, then reads the new version and does not repeat its migrations. The lock ends
        // with the transaction.
        Run(c, kMigrationLock);
        Run(c, BSQLText(BSQL_VERSION_TABLE, kDialect));
        const long long version = Run(c, BSQLText(BSQL_VERSION, kDialect)).Int(0, 0);
        for (const std::string &statement : BSQLMigrations(version, kDialect)) Run(c, statement);
        Run(c, "COMMIT");
      } catch (...) {
        PQclear(PQexec(c, "ROLLBACK"));
        throw;
      }
      return 0;
    });
  }
  ~PostgresStore() override {
    // Closes only the connections that are back in the pool, so no call may still be running.
    for (PGconn *connection : idle_) PQfinish(connection);
  }

  BSTOREADDED Add(const BSTORENEW &ride, const BSTOREBOUNDS &bounds) override {
    // One board at a time, across boards: then each sees the rides the
    // others added (a fresh snapshot each statement) and the bounds hold.
    return Transaction([&](PGconn *c) {
      Run(c, kAddLock);
      BSTOREADDED added;
      // Looked for before the bounds, so a ride sent again gets its existing id even when the
      // queue is full. The early returns still commit, which frees the lock.
      Result same = Run(c, BSQLText(BSQL_SAME, kDialect), Params().Text(ride.sha256).Text(ride.result));
      if (same.Rows() > 0) {
        added.outcome = BSTORE_DUPLICATE;
        added.id = same.Int(0, 0);
        return added;
      }
      const long long mine = Run(c, BSQLText(BSQL_QUEUED_BY, kDialect), Params().Text(ride.submitter)).Int(0, 0);
      // A bound of 0 or less is no bound, and a sender with nothing queued may always add one
      // ride, however long. With a bound of 600, work of 900 passes when mine is 0; when mine is
      // 100, work of 500 passes (600) and 501 does not.
      if (bounds.submitterWork > 0 && mine > 0 && mine + ride.work > bounds.submitterWork) {
        added.outcome = BSTORE_SUBMITTER_FULL;
        added.queued = mine;
        return added;
      }
      const long long all = Run(c, BSQLText(BSQL_QUEUED, kDialect)).Int(0, 0);
      // The same rule over all senders together: an empty queue takes a ride larger than the whole
      // bound.
      if (bounds.totalWork > 0 && all > 0 && all + ride.work > bounds.totalWork) {
        added.outcome = BSTORE_QUEUE_FULL;
        added.queued = all;
        return added;
      }
      // Thirteen parameters, matched by position alone: a column added to the statement needs its
      // value at the same place here.
      Result id = Run(c, BSQLText(BSQL_ADD, kDialect),
                      Params()
                          .Text(ride.sha256)
                          .Text(ride.name)
                          .Text(ride.options)
                          .Text(ride.address)
                          .Text(ride.submitter)
                          .Text(ride.result)
                          .Int(ride.work)
                          .Binary(ride.bytes)
                          .Int(ride.playMillis)
                          .Int(ride.submitted)
                          .Int(ride.forest)
                          .Text(ride.listing)
                          .Text(ride.note));
      added.outcome = BSTORE_ADDED;
      added.id = id.Int(0, 0);
      return added;
    });
  }

  int Find(long long id, BSTORERIDE *ride) override {
    return Use([&](PGconn *c) {
      Result r = Run(c, BSQLText(BSQL_FIND, kDialect), Params().Int(id));
      if (r.Rows() == 0) return 0;
      ride->id = r.Int(0, 0);
      ride->name = r.Text(0, 1);
      ride->options = r.Text(0, 2);
      ride->status = r.Text(0, 3);
      ride->reason = r.Text(0, 4);
      ride->score = static_cast<int>(r.Int(0, 5));
      ride->submitted = r.Int(0, 6);
      ride->playMillis = r.Int(0, 7);
      ride->rank = static_cast<int>(r.Int(0, 8));
      ride->forest = r.Int(0, 9);
      ride->listing = r.Text(0, 10);
      ride->note = r.Text(0, 11);
      return 1;
    });
  }

  int Bytes(long long id, std::string *bytes) override {
    return Use([&](PGconn *c) {
      // The last argument asks for the result in binary, which gives the stored bytes as they are
      // instead of as hex text.
      Result r = Run(c, BSQLText(BSQL_BYTES, kDialect), Params().Int(id), 1);
      if (r.Rows() == 0) return 0;
      *bytes = r.Text(0, 0);
      return 1;
    });
  }

  std::vector<BSTORERIDE> Board(const std::string &options, const std::string &listing, int limit) override {
    return Use([&](PGconn *c) {
      Result r = Run(c, BSQLText(BSQL_BOARD, kDialect), Params().Text(options).Text(listing).Int(limit));
      std::vector<BSTORERIDE> rides;
      for (int row = 0; row < r.Rows(); row++) {
        BSTORERIDE ride;
        ride.id = r.Int(row, 0);
        ride.name = r.Text(row, 1);
        ride.score = static_cast<int>(r.Int(row, 2));
        ride.submitted = r.Int(row, 3);
        ride.playMillis = r.Int(row, 4);
        ride.options = options;
        ride.listing = listing;
        ride.status = "verified";
        // The rank is the row's place in the answer, 1 for row 0, so it depends on the query's
        // order and on the rows starting at the top of the table.
        ride.rank = row + 1;
        rides.push_back(ride);
      }
      return rides;
    });
  }

  // Gives 0 when there is no ride to take. With now 1000 and leaseMillis 60000, the ride's
  // lease_until becomes 61000 and its submitter's served 1000; attempts already counts this claim.
  int Claim(long long now, long long leaseMillis, BSTOREWORK *work) override {
    return Use([&](PGconn *c) {
      // The row is locked from the SELECT to the UPDATE's commit; another
      // worker skips it rather than waits, and takes the next. The turn is
      // the submitter's in the same statement.
      Result r = Run(c,
                     "WITH taken AS (UPDATE rides SET lease_until = $1, attempts = attempts + 1 WHERE id ="
                     " (" + _BPGNext() + " FOR UPDATE OF r SKIP LOCKED)"
                     " RETURNING id, play_ms, attempts, submitter),"
                     " served AS (INSERT INTO submitters (submitter, served) SELECT submitter, $2 FROM taken"
                     "  ON CONFLICT (submitter) DO UPDATE SET served = excluded.served)"
                     " SELECT id, play_ms, attempts FROM taken",
                     Params().Int(now + leaseMillis).Int(now));
      if (r.Rows() == 0) return 0;
      work->id = r.Int(0, 0);
      work->playMillis = r.Int(0, 1);
      work->attempts = static_cast<int>(r.Int(0, 2));
      // A query of its own because the result format holds for every column: the numbers above are
      // read as text, the bytes as binary.
      Result bytes = Run(c, "SELECT bytes FROM rides WHERE id = $1", Params().Int(work->id), 1);
      work->bytes = bytes.Text(0, 0);
      return 1;
    });
  }

  int Renew(long long id, long long until) override {
    return Use([&](PGconn *c) {
      // PQcmdTuples gives the number of rows changed as text: "1" means the lease was renewed, "0"
      // that no row matched. The temporary Result lives to the end of the expression, so the text
      // is still there for atoi.
      return std::atoi(PQcmdTuples(Run(c, BSQLText(BSQL_RENEW, kDialect), Params().Int(until).Int(id)).get())) == 1;
    });
  }

  void Release(long long id) override {
    Use([&](PGconn *c) {
      Run(c, BSQLText(BSQL_RELEASE, kDialect), Params().Int(id));
      return 0;
    });
  }

  long long Forget(long long before) override {
    // PostgreSQL's autovacuum gives the space back.
    return Transaction([&](PGconn *c) {
      Result forget = Run(c, BSQLText(BSQL_FORGET, kDialect), Params().Binary("").Int(before));
      Run(c, BSQLText(BSQL_FORGET_SUBMITTERS, kDialect), Params().Int(before));
      // Counts the rows of the first statement only; the submitters forgotten with them are not
      // included.
      return std::atoll(PQcmdTuples(forget.get()));
    });
  }

  void Finish(long long id, bool verified, int score, const std::string &reason, long long now) override {
    const bool listed = Transaction([&](PGconn *c) {
      Result finish = Run(c, BSQLText(BSQL_FINISH, kDialect),
                          Params().Text(verified ? "verified" : "rejected").Int(score).Text(reason).Int(now).Int(id));
      // False for a rejected ride, and for a verified one when the update changed no row, so
      // neither is counted as listed.
      const bool changed = verified && std::atoi(PQcmdTuples(finish.get())) == 1;
      if (changed) Run(c, BSQLText(BSQL_COUNTED, kDialect), Params().Int(id));
      return changed;
    });
    // Adds 1 or 0, after the commit: whoever sees the new count can already read the ride. Being
    // outside the work, it is not added twice when Use tries again.
    listings_ += listed;
  }

  void AddTicket(long long position, long long issued, const std::string &address, long long forgetBefore) override {
    Use([&](PGconn *c) {
      Run(c, BSQLText(BSQL_FORGET_TICKETS, kDialect), Params().Int(forgetBefore));
      Run(c, BSQLText(BSQL_ADD_TICKET, kDialect), Params().Int(position).Int(issued).Text(address));
      return 0;
    });
  }

  int UseTicket(long long position, const std::string &sha256, long long now, long long *issued,
                long long *used) override {
    return Use([&](PGconn *c) {
      // Two boards taking one ticket at once: the row lock lets one update
      // it, the other finds it taken.
      Run(c, BSQLText(BSQL_USE_TICKET, kDialect), Params().Text(sha256).Int(now).Int(position));
      // The outcome is read from the row rather than from the update's count, so a ride sent again
      // with the ticket it already holds gets BSTORE_TICKET_THIS once more. The two times are
      // written only in that case.
      Result r = Run(c, BSQLText(BSQL_TICKET, kDialect), Params().Int(position));
      if (r.Rows() == 0) return static_cast<int>(BSTORE_TICKET_UNKNOWN);
      if (r.Text(0, 1) != sha256) return static_cast<int>(BSTORE_TICKET_TAKEN);
      *issued = r.Int(0, 0);
      *used = r.Int(0, 2);
      return static_cast<int>(BSTORE_TICKET_THIS);
    });
  }

  std::string Secret(const std::string &name, const std::string &fresh) override {
    return Use([&](PGconn *c) {
      Run(c, BSQLText(BSQL_ADD_SECRET, kDialect), Params().Text(name).Text(fresh));
      // Returns what the database holds, which need not be fresh: callers must use the returned
      // value, so that boards on one database agree.
      Result r = Run(c, BSQLText(BSQL_SECRET, kDialect), Params().Text(name));
      if (r.Rows() == 0) throw BSTOREError("PostgreSQL: a secret just kept is missing");
      return r.Text(0, 0);
    });
  }

 private:
  static Result Run(PGconn *c, const std::string &sql, const Params &params = Params(), int resultFormat = 0) {
    std::vector<const char *> values;
    std::vector<int> lengths;
    // Only pointers are collected: the strings stay in params, which must outlive the call. libpq
    // uses the lengths for binary values and reads text up to its terminator.
    for (const std::string &value : params.values) {
      values.push_back(value.data());
      lengths.push_back(static_cast<int>(value.size()));
    }
    // With no types given, the server infers each parameter's from the statement. PQexecParams
    // takes one SQL command at a time, which is why migrations are run one by one.
    Result result(PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), params.formats.data(), resultFormat));
    const ExecStatusType status = result.Status();
    // A query that finds no rows is PGRES_TUPLES_OK too, so callers check Rows themselves. A null
    // result counts as a fatal error and throws here.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw BSTOREError(std::string("PostgreSQL: ") + PQerrorMessage(c));
    return result;
  }

  // Runs work in one transaction on an idle connection.
  template <typename Work>
  std::invoke_result_t<Work, PGconn *> Transaction(Work work) {
    return Use([&](PGconn *c) {
      Run(c, "BEGIN");
      try {
        // Held back until COMMIT succeeds: if that throws, the caller gets the exception and not
        // the result.
        auto result = work(c);
        Run(c, "COMMIT");
        return result;
      } catch (...) {
        // Without this the connection would return to the pool inside a failed transaction and
        // refuse the next caller's statements. On a broken connection there is nothing to send;
        // the server drops the transaction itself.
        if (PQstatus(c) == CONNECTION_OK) PQclear(PQexec(c, "ROLLBACK"));
        throw;
      }
    });
  }

  // Runs work on an idle connection. A connection that broke (the server
  // restarted) is reset and the work tried once more: every call is one
  // statement or one transaction, so a second try never doubles it.
  template <typename Work>
  std::invoke_result_t<Work, PGconn *> Use(Work work) {
    PGconn *c;
    {
      // Locked only while a connection is taken, not while the work runs. The wait has no time
      // limit, so work must not call Use again: with a single connection it would wait for itself.
      std::unique_lock<std::mutex> hold(lock_);
      free_.wait(hold, [&] { return !idle_.empty(); });
      c = idle_.back();
      idle_.pop_back();
    }
    // Gives the connection back on every way out, exceptions included. It is declared before the
    // try, so the same connection stays borrowed through the reset and the second attempt.
    struct Return {
      PostgresStore *store;
      PGconn *c;
      ~Return() {
        std::lock_guard<std::mutex> hold(store->lock_);
        store->idle_.push_back(c);
        store->free_.notify_one();
      }
    } back{this, c};
    try {
      return work(c);
    } catch (const BSTOREError &) {
      // The connection still works, so the statement itself failed and would fail again: no second
      // try.
      if (PQstatus(c) == CONNECTION_OK) throw;
      PQreset(c);
      // The connection goes back to the pool even when still broken; the next call to borrow it
      // fails at its first statement and tries the reset again.
      if (PQstatus(c) != CONNECTION_OK) throw BSTOREError(std::string("PostgreSQL: ") + PQerrorMessage(c));
      return work(c);
    }
  }

  std::mutex lock_;
  std::condition_variable free_;
  // Holds the connections nobody is using, guarded by lock_. The last one returned is the first
  // lent out.
  std::vector<PGconn *> idle_;
};

}  // namespace

// Returns once every connection is open and the migrations are committed; throws BSTOREError if
// either fails.
std::unique_ptr<BSTORE> BPGOpen(const std::string &url, int connections) {
  return std::make_unique<PostgresStore>(url, connections);
}
