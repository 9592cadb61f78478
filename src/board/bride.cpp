#include "bride.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uniset.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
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

// Characters that never show as what they are: controls, format characters
// (which turn or hide the text around them), line and paragraph separators,
// the invisible ones (fillers included), private and unassigned ones.
static bool _BRIDEHidden(UChar32 code) {
  switch (u_charType(code)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return true;
    default:
      return u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || (code & 0xFFFE) == 0xFFFE ||
             (code >= 0xFDD0 && code <= 0xFDEF);
  }
}

static bool _BRIDEMark(UChar32 code) {
  return (U_GET_GC_MASK(code) & U_GC_M_MASK) != 0;
}

// Shows as nothing on its own: spaces and the blank Braille pattern.
static bool _BRIDEBlank(UChar32 code) { return u_isUWhiteSpace(code) || code == 0x2800; }

// One script (Common and Inherited aside), or Han with the scripts written
// beside it in Japanese, Chinese and Korean: ICU's highly restrictive level.
// Digits, punctuation and spaces are anyone's: every character is allowed,
// only the scripts are checked.
static bool _BRIDEOneScript(const icu::UnicodeString &name) {
  UErrorCode status = U_ZERO_ERROR;
  USpoofChecker *checker = uspoof_open(&status);
  if (U_FAILURE(status)) return false;
  uspoof_setChecks(checker, USPOOF_RESTRICTION_LEVEL, &status);
  uspoof_setRestrictionLevel(checker, USPOOF_HIGHLY_RESTRICTIVE);
  const icu::UnicodeSet everything(0, 0x10FFFF);
  uspoof_setAllowedUnicodeSet(checker, &everything, &status);
  const int32_t found = uspoof_check2UnicodeString(checker, name, nullptr, &status);
  uspoof_close(checker);
  return U_SUCCESS(status) && found == 0;
}

int BRIDEName(std::string_view raw, std::string *name, std::string *reason) {
  // No name of 16 characters takes this many bytes, however it is written.
  if (raw.size() > 16 * BRIDE_NAME_MAX) {
    *reason = "the name is longer than 16 characters";
    return 0;
  }
  for (size_t at = 0; at < raw.size();) {
    uint32_t code;
    const size_t length = _BRIDEDecode(raw, at, &code);
    if (length == 0) {
      *reason = "the name is not UTF-8 text";
      return 0;
    }
    if (_BRIDEHidden(static_cast<UChar32>(code))) {
      *reason = "the name holds a character that does not print";
      return 0;
    }
    at += length;
  }
  // The compatibility forms as their plain letters (full-width, ligatures,
  // the many spaces as one kind), so that names look alike only when alike.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<int32_t>(raw.size())));
  if (U_SUCCESS(status)) text = nfkc->normalize(text, status);
  if (U_FAILURE(status)) {
    *reason = "the name cannot be read";
    return 0;
  }
  int32_t begin = 0, end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin && u_isUWhiteSpace(text.char32At(text.moveIndex32(end, -1)))) end = text.moveIndex32(end, -1);
  text = icu::UnicodeString(text, begin, end - begin);
  if (text.isEmpty()) {
    *reason = "a name is needed";
    return 0;
  }
  int32_t characters = 0, stacked = 0;
  bool shows = false;
  for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
    const UChar32 code = text.char32At(at);
    // Normalising may make what was refused above: look again.
    if (_BRIDEHidden(code)) {
      *reason = "the name holds a character that does not print";
      return 0;
    }
    if (_BRIDEMark(code)) {
      if (at == 0) {
        *reason = "the name starts with a mark that belongs on a letter";
        return 0;
      }
      if (++stacked > BRIDE_MARKS_MAX) {
        *reason = "more than " + std::to_string(BRIDE_MARKS_MAX) + " marks on one letter";
        return 0;
      }
    } else {
      stacked = 0;
      shows = shows || !_BRIDEBlank(code);
    }
    characters++;
  }
  if (!shows) {
    *reason = "the name shows nothing";
    return 0;
  }
  if (characters > BRIDE_NAME_MAX) {
    *reason = "the name is longer than 16 characters";
    return 0;
  }
  if (!_BRIDEOneScript(text)) {
    *reason = "the name mixes scripts (letters of one alphabet, please)";
    return 0;
  }
  name->clear();
  text.toUTF8String(*name);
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

int BRIDEOptionsTaken(const RIDEINFO &info, std::string *reason) {
  int values[OPT_COUNT];
  OPTValues(info.argc, info.argv, values);
  const int width = values[OPT_XSCREEN], height = values[OPT_YSCREEN], depth = values[OPT_DEPTH];
  if (width < BRIDE_SCREEN_MIN_WIDTH || width > BRIDE_SCREEN_MAX_WIDTH || height < BRIDE_SCREEN_MIN_HEIGHT ||
      height > BRIDE_SCREEN_MAX_HEIGHT) {
    *reason = "the board replays screens from 160 x 120 to 640 x 480, not " + std::to_string(width) + " x " +
              std::to_string(height);
    return 0;
  }
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
    *reason = "the board replays depths 8, 16, 24 and 32, not " + std::to_string(depth);
    return 0;
  }
  if (values[OPT_SCALER] < 1 || values[OPT_SCALER] > BRIDE_SCALER_MAX) {
    *reason = "the board replays sprite sheets 1 to 4 screens wide (scaler), not " + std::to_string(values[OPT_SCALER]);
    return 0;
  }
  return 1;
}

std::string BRIDEResultKey(const std::string &options, const RIDEINFO &info) {
  char picture[17];
  snprintf(picture, sizeof picture, "%016llx", static_cast<unsigned long long>(info.pictureHash));
  return std::to_string(info.score) + " " + picture + " " + options;
}

std::string BRIDESubmitter(const std::string &address) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char text[INET6_ADDRSTRLEN];
  if (memcmp(bytes, kMapped, sizeof kMapped) == 0) {
    inet_ntop(AF_INET, bytes + 12, text, sizeof text);  // an IPv4 client of a dual-stack socket
    return text;
  }
  // One household or one server gets a /64: its addresses are one submitter.
  memset(bytes + 8, 0, 8);
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return std::string(text) + "/64";
}
