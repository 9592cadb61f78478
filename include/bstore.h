// The board's storage: rides, their verdicts and the work queue, in SQLite
// (one file) or PostgreSQL (shared by several boards and workers). Every
// call commits before it returns; a failure throws BSTOREError.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct BSTOREError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A ride as it comes in.
struct BSTORENEW {
  std::string sha256;
  std::string name;
  std::string options;  // the option-set key (BRIDEOptionKey)
  std::string address;  // who sent it
  std::string submitter;  // whose share of the queue it takes (BRIDESubmitter)
  std::string result;     // what it claims to end on (BRIDEResultKey)
  int work = 0;           // processor seconds its replay may take
  std::string bytes;
  long long playMillis = 0;
  long long submitted = 0;  // milliseconds since 1970
  long long forest = -1;     // where its game began in the stream; -1 when the ride does not say
  std::string listing = "unranked";  // its table once verified: "ranked", "unranked" or a day's date
  std::string note = "played without a ticket";  // why it is not ranked
};

// A ride as the board shows it.
struct BSTORERIDE {
  long long id = 0;
  std::string name;
  std::string options;
  std::string status;  // "queued", "verified" or "rejected"
  std::string reason;  // why it was rejected
  int score = 0;       // the replay's, once verified
  long long submitted = 0;
  long long playMillis = 0;
  int rank = 0;  // on its options' board; 0 when not listed
  long long forest = -1;
  std::string listing;
  std::string note;
};

// What a ticket's position finds (BSTORE::UseTicket).
enum { BSTORE_TICKET_UNKNOWN, BSTORE_TICKET_THIS, BSTORE_TICKET_TAKEN };

// A ride taken from the queue by a worker.
struct BSTOREWORK {
  long long id = 0;
  std::string bytes;
  long long playMillis = 0;
  int attempts = 0;  // this one included
};

// How much replaying the queue may hold, in processor seconds (BSTORENEW's
// work) of the rides still queued: for one submitter, and for everyone. A
// submitter with nothing queued is always taken; 0 is no bound.
struct BSTOREBOUNDS {
  long long submitterWork = 0;
  long long totalWork = 0;
};

enum {
  BSTORE_ADDED = 1,       // queued
  BSTORE_DUPLICATE,       // the same bytes, or the same result queued or listed: that ride's id
  BSTORE_SUBMITTER_FULL,  // the submitter's share of the queue is full
  BSTORE_QUEUE_FULL,      // the whole queue is
};

struct BSTOREADDED {
  int outcome = 0;
  long long id = 0;      // the ride stored, or the one it duplicates
  long long queued = 0;  // when refused: the work queued ahead, in processor seconds
};

class BSTORE {
 public:
  virtual ~BSTORE() = default;
  // Stores a ride, queued, unless the same bytes are stored already, or a
  // ride queued or listed claims the same result, or the bounds are full.
  // Two boards adding at once still see each other's rides.
  virtual BSTOREADDED Add(const BSTORENEW &ride, const BSTOREBOUNDS &bounds) = 0;
  // The ride with this id and its rank; 0 when there is none.
  virtual int Find(long long id, BSTORERIDE *ride) = 0;
  // The bytes of a verified ride; 0 when there is no such ride.
  virtual int Bytes(long long id, std::string *bytes) = 0;
  // Verified rides of one option set on one table (BSTORENEW::listing),
  // best first; among equal scores the earlier submission first.
  virtual std::vector<BSTORERIDE> Board(const std::string &options, const std::string &listing, int limit) = 0;
  // Takes a queued ride whose lease is absent or over at now, and leases it
  // until now + leaseMillis; 0 when the queue has none. Submitters take
  // turns: the one served longest ago (or never) first, its cheapest ride
  // (work), then its oldest.
  virtual int Claim(long long now, long long leaseMillis, BSTOREWORK *work) = 0;
  // A worker still on the ride: its lease runs on to until. 0 when the ride
  // is no longer queued.
  virtual int Renew(long long id, long long until) = 0;
  // A worker stopped before the verdict: the ride is free for the next one,
  // and the attempt not counted.
  virtual void Release(long long id) = 0;
  // Rejected rides finished before before keep their verdict and reason,
  // not their bytes; gives how many were emptied.
  virtual long long Forget(long long before) = 0;
  // Ends a ride's verification: listed with the replay's score, or rejected
  // with the replay's reason. A ride no longer queued is left as it is.
  virtual void Finish(long long id, bool verified, int score, const std::string &reason, long long now) = 0;

  // Keeps a ticket issued at a position, and forgets those never used that
  // were issued before forgetBefore.
  virtual void AddTicket(long long position, long long issued, const std::string &address, long long forgetBefore) = 0;
  // Gives the ticket at position to the ride with these bytes, at now,
  // unless another ride has it: BSTORE_TICKET_THIS with when it was issued
  // and when this ride first took it, BSTORE_TICKET_TAKEN, or
  // BSTORE_TICKET_UNKNOWN when the board never issued it.
  virtual int UseTicket(long long position, const std::string &sha256, long long now, long long *issued,
                        long long *used) = 0;
  // The board's secret of this name, stored as fresh the first time it is
  // asked for; every board on the database gets the same one.
  virtual std::string Secret(const std::string &name, const std::string &fresh) = 0;

  // How many rides Finish has listed through this store, counted once each
  // is committed: an answer made from the tables before it changed is old.
  long long Listings() const { return listings_; }

 protected:
  std::atomic<long long> listings_{0};
};

// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is
// the path of a SQLite file (created when missing). Brings the schema up to
// date (numbered migrations, a schema_version table).
std::unique_ptr<BSTORE> BSTOREOpen(const std::string &database, int connections);

// Milliseconds since 1970 on this machine's clock.
long long BSTORENow();
