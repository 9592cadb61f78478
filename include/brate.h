// Rate limiting: rides a minute from each address, over a sliding minute,
// shared by the threads that serve requests.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

struct BRATE {
  int perMinute = 0;  // 0 for no limit
  std::mutex lock;
  std::unordered_map<std::string, std::deque<long long>> seen;  // each address's last minute, oldest first
};

// Counts a ride from address at now (milliseconds) and gives true, or false
// when the address sent perMinute in the minute before.
bool BRATEAllow(BRATE *rate, const std::string &address, long long now);
