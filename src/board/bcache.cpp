/*
 * Keeps made answers by key and hands them out again while they match the caller's generation and
 * are younger than lifeMillis. Get looks up under the lock, runs make without it, then takes the
 * lock again to store the result. While one caller remakes a stale answer, others get the old one
 * at once; callers of a key that has no answer yet each make their own.
 */
#include "bcache.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Entry {
  std::string answer;
  long long generation = -1;
  long long made = 0;
  bool making = false;
};
}  // namespace

struct BCACHESTATE {
  long long lifeMillis;
  size_t entries;
  std::mutex lock;
  std::unordered_map<std::string, Entry> kept;
};

BCACHE::BCACHE(long long lifeMillis, size_t entries) : state_(new BCACHESTATE) {
  state_->lifeMillis = lifeMillis;
  state_->entries = entries;
}

BCACHE::~BCACHE() = default;

std::string BCACHE::Get(const std::string &key, long long generation, long long now,
                        const std::function<std::string()> &make) {
  BCACHESTATE *s = state_.get();
  {
    std::lock_guard<std::mutex> hold(s->lock);
    const auto found = s->kept.find(key);
    if (found != s->kept.end()) {
      Entry &entry = found->second;
      const bool fresh = entry.generation == generation && now - entry.made < s->lifeMillis;
      if (fresh || (entry.making && entry.generation >= 0)) return entry.answer;
      entry.making = true;
    } else {
      // A full table is emptied whole, so a make still running may find its key gone and insert it
      // anew below.
      if (s->kept.size() >= s->entries) s->kept.clear();
      s->kept[key].making = true;
    }
  }
  // Made outside the lock; a failure leaves the key to the next caller.
  struct Done {
    BCACHESTATE *s;
    const std::string &key;
    ~Done() {
      std::lock_guard<std::mutex> hold(s->lock);
      if (const auto found = s->kept.find(key); found != s->kept.end()) found->second.making = false;
    }
  } done{s, key};
  std::string answer = make();
  std::lock_guard<std::mutex> hold(s->lock);
  Entry &entry = s->kept[key];
  entry.answer = answer;
  entry.generation = generation;
  entry.made = now;
  return answer;
}
