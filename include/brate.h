// Rate limiting: rides a minute from each client, shared by the threads that
// serve requests. A client is an IPv4 address or an IPv6 /64 (one host is
// given a whole /64). Memory is bounded: a client whose allowance has come
// back whole is the same as one never seen, and is the first forgotten.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

struct BRATE {
  int perMinute = 0;       // 0 for no limit
  size_t most = 100000;    // clients remembered at once
  std::mutex lock;
  struct Allowance {
    double rides;          // rides it may still send now, up to perMinute
    long long at;          // when that was so (milliseconds)
  };
  std::unordered_map<std::string, Allowance> seen;
};

// Counts a ride from address at now (milliseconds) and gives true, or false
// when its allowance is spent: perMinute at once, then one each
// 60 / perMinute seconds.
bool BRATEAllow(BRATE *rate, const std::string &address, long long now);

// An IP address as inet_ntop writes it ("2001:db8::1" for "2001:DB8:0::1"),
// so that two spellings compare equal; "" for text that is not one.
std::string BRATEAddress(const std::string &text);

// The client an address stands for: an IPv4 address as it is (from an
// IPv4-mapped IPv6 one too), an IPv6 address as its /64 ("2001:db8:1:2::/64"),
// anything else as its first 64 characters.
std::string BRATEClient(const std::string &address);
