#include "brate.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Rides the client may send now: what it had, plus what came back since.
static double _BRATERides(const BRATE *rate, const BRATE::Allowance &allowance, long long now) {
  const double back = static_cast<double>(now - allowance.at) * rate->perMinute / 60000.0;
  return std::min<double>(rate->perMinute, allowance.rides + std::max(0.0, back));
}

// Over the bound: clients with their whole allowance back are forgotten
// (nothing is lost); if that is not enough, those with most left, down to
// nine tenths of the bound, so that a flood of new addresses costs each
// remembered client at most what it had already regained.
static void _BRATEForget(BRATE *rate, long long now) {
  auto &seen = rate->seen;
  std::vector<std::pair<double, std::string>> left;
  for (auto at = seen.begin(); at != seen.end();) {
    const double rides = _BRATERides(rate, at->second, now);
    if (rides >= rate->perMinute) {
      at = seen.erase(at);
    } else {
      left.emplace_back(rides, at->first);
      ++at;
    }
  }
  const size_t keep = rate->most - rate->most / 10;
  if (left.size() <= keep) return;
  std::nth_element(left.begin(), left.begin() + static_cast<long>(keep), left.end());
  for (size_t i = keep; i < left.size(); i++) seen.erase(left[i].second);
}

bool BRATEAllow(BRATE *rate, const std::string &address, long long now) {
  if (rate->perMinute == 0) return true;
  const std::string client = BRATEClient(address);
  std::lock_guard<std::mutex> hold(rate->lock);
  auto found = rate->seen.find(client);
  if (found == rate->seen.end()) {
    if (rate->seen.size() >= rate->most) _BRATEForget(rate, now);
    found = rate->seen.emplace(client, BRATE::Allowance{static_cast<double>(rate->perMinute), now}).first;
  }
  BRATE::Allowance &allowance = found->second;
  allowance.rides = _BRATERides(rate, allowance, now);
  allowance.at = now;
  if (allowance.rides < 1) return false;
  allowance.rides -= 1;
  return true;
}

std::string BRATEAddress(const std::string &text) {
  unsigned char bytes[sizeof(in6_addr)];
  char canonical[INET6_ADDRSTRLEN];
  const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
  if (inet_pton(family, text.c_str(), bytes) != 1) return "";
  return inet_ntop(family, bytes, canonical, sizeof canonical);
}

std::string BRATEClient(const std::string &address) {
  char text[INET6_ADDRSTRLEN];
  in_addr four;
  if (inet_pton(AF_INET, address.c_str(), &four) == 1) return inet_ntop(AF_INET, &four, text, sizeof text);
  in6_addr six;
  if (inet_pton(AF_INET6, address.c_str(), &six) != 1) return address.substr(0, 64);
  if (IN6_IS_ADDR_V4MAPPED(&six)) {
    memcpy(&four, six.s6_addr + 12, 4);
    return inet_ntop(AF_INET, &four, text, sizeof text);
  }
  memset(six.s6_addr + 8, 0, 8);
  return std::string(inet_ntop(AF_INET6, &six, text, sizeof text)) + "/64";
}
