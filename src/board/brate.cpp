#include "brate.h"

#include <iterator>

enum { kAddressesKept = 10000 };

// Addresses quiet for a minute; all of them if that is not enough, which
// only a flood from very many addresses brings about.
static void _BRATEForget(BRATE *rate, long long now) {
  auto &seen = rate->seen;
  for (auto at = seen.begin(); at != seen.end();)
    at = at->second.empty() || at->second.back() <= now - 60000 ? seen.erase(at) : std::next(at);
  if (seen.size() > kAddressesKept) seen.clear();
}

bool BRATEAllow(BRATE *rate, const std::string &address, long long now) {
  if (rate->perMinute == 0) return true;
  std::lock_guard<std::mutex> hold(rate->lock);
  if (rate->seen.size() > kAddressesKept) _BRATEForget(rate, now);
  std::deque<long long> &times = rate->seen[address];
  while (!times.empty() && times.front() <= now - 60000) times.pop_front();
  if (static_cast<int>(times.size()) >= rate->perMinute) return false;
  times.push_back(now);
  return true;
}
