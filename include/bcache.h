// Answers kept for a moment: the board's table is read far more often than
// it changes, so each table's answer is made once and served to everyone
// until a ride is listed here, or for a second at most (a ride listed by
// another board or worker on the same database shows within that second).
#pragma once

#include <functional>
#include <memory>
#include <string>

struct BCACHESTATE;

class BCACHE {
 public:
  // lifeMillis: the longest an answer is served; entries: the most kept
  // (the keys come from clients: past it all are dropped).
  BCACHE(long long lifeMillis, size_t entries);
  ~BCACHE();
  // The answer kept under key when it was made at this generation (a count
  // that changes with what the answer shows) less than lifeMillis before
  // now; otherwise make's, kept. One caller at a time makes a key's answer:
  // the others meanwhile get the one kept, if there is one.
  std::string Get(const std::string &key, long long generation, long long now,
                  const std::function<std::string()> &make);

 private:
  std::unique_ptr<BCACHESTATE> state_;
};
