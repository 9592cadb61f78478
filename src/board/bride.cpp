#include "bride.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "options.h"

// Decodes one UTF-8 character at text[at]; gives its length, or 0 when the
// bytes are not UTF-8 (overlong forms and surrogates included).
static size_t _BRIDEDecode(std::string_view text, size_t at, uint32_t *code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  size_t length;
  uint32_t value;
  if (first < 0x80) {
    *code = first;
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, value = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, value = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, value = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; i++) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Control characters, and the invisible ones that turn or hide text around
// them: a name must show as what it is.
static bool _BRIDEPrintable(uint32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
  if (code == 0xAD || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E)) return false;
  if ((code >= 0x2060 && code <= 0x206F) || code == 0xFEFF) return false;
  if ((code >= 0xFFF9 && code <= 0xFFFF) || (code >= 0xFDD0 && code <= 0xFDEF)) return false;
  if ((code & 0xFFFE) == 0xFFFE) return false;  // the non-characters of every plane
  if (code >= 0xE0000 && code <= 0xE007F) return false;  // tags
  return true;
}

int BRIDEName(std::string_view raw, std::string *name, std::string *reason) {
  const size_t first = raw.find_first_not_of(' ');
  const size_t last = raw.find_last_not_of(' ');
  const std::string_view trimmed = first == std::string_view::npos ? std::string_view() : raw.substr(first, last - first + 1);
  if (trimmed.empty()) {
    *reason = "a name is needed";
    return 0;
  }
  size_t characters = 0;
  for (size_t at = 0; at < trimmed.size();) {
    uint32_t code;
    const size_t length = _BRIDEDecode(trimmed, at, &code);
    if (length == 0) {
      *reason = "the name is not UTF-8 text";
      return 0;
    }
    if (!_BRIDEPrintable(code)) {
      *reason = "the name holds a character that does not print";
      return 0;
    }
    if (++characters > BRIDE_NAME_MAX) {
      *reason = "the name is longer than 16 characters";
      return 0;
    }
    at += length;
  }
  *name = std::string(trimmed);
  return 1;
}

// Sorted key=value pairs of the values that differ from the defaults.
static std::string _BRIDEJoin(const int *values) {
  std::vector<std::string> pairs;
  for (int i = 0; i < OPT_COUNT; i++) {
    if (values[i] != OPTTable[i].defaultValue) pairs.push_back(std::string(OPTTable[i].key) + "=" + std::to_string(values[i]));
  }
  std::sort(pairs.begin(), pairs.end());
  std::string key;
  for (const std::string &pair : pairs) key += (key.empty() ? "" : ",") + pair;
  return key;
}

std::string BRIDEOptionKey(const RIDEINFO &info) {
  int values[OPT_COUNT];
  OPTValues(info.argc, info.argv, values);
  return _BRIDEJoin(values);
}

int BRIDECanonicalKey(std::string_view list, std::string *key) {
  int values[OPT_COUNT];
  bool given[OPT_COUNT] = {};
  for (int i = 0; i < OPT_COUNT; i++) values[i] = OPTTable[i].defaultValue;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view pair = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (comma != std::string_view::npos && list.empty()) return 0;  // a trailing comma
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return 0;
    const std::string_view name = pair.substr(0, equals), number = pair.substr(equals + 1);
    int i = 0;
    while (i < OPT_COUNT && name != OPTTable[i].key) i++;
    if (i == OPT_COUNT || given[i]) return 0;
    // Written as the key writes it: an optional minus, then digits, no zero in front.
    const std::string_view digits = number.substr(!number.empty() && number[0] == '-');
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (digits.size() > 1 && digits[0] == '0'))
      return 0;
    const long long value = std::stoll(std::string(number));
    if (value < INT_MIN || value > INT_MAX) return 0;
    values[i] = static_cast<int>(value);
    given[i] = true;
  }
  *key = _BRIDEJoin(values);
  return 1;
}

uint64_t BRIDEPlayMillis(const uint8_t *bytes, const RIDEINFO &info) {
  bool started = false;
  uint32_t clock = 0, first = 0;
  for (size_t at = info.entries; at < info.length;) {
    const uint8_t tag = bytes[at];
    if (tag < RIDE_TICK_LONG || tag == RIDE_TICK_LONG) {
      clock += tag < RIDE_TICK_LONG ? tag : RIDEGet32(bytes + at + 1);
      if (!started) first = clock, started = true;
    }
    at += tag < RIDE_TICK_LONG || tag == RIDE_POLL_END ? 1 : tag == RIDE_PRESS || tag == RIDE_RELEASE ? 2 : 5;
  }
  return static_cast<uint32_t>(clock - first);
}

std::string BRIDESha256(const uint8_t *bytes, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes, length, digest, &size, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; i++) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}
