// Writes the game's window icon as a PNG, for desktop menus: iconshot <out.png> [size].
// The PNG is stored uncompressed, so no image library is needed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"

static uint32_t _Crc(const std::string &bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

static std::string _Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

static std::string _Chunk(const char *type, const std::string &data) {
  std::string body = std::string(type) + data;
  return _Be32(static_cast<uint32_t>(data.size())) + body + _Be32(_Crc(body));
}

// A zlib stream of stored deflate blocks.
static std::string _Zlib(const std::string &raw) {
  std::string out = "\x78\x01";
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  do {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    bool last = at + n == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out += raw.substr(at, n);
    at += n;
  } while (at < raw.size());
  return out + _Be32((b << 16) | a);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <out.png> [size]\n", argv[0]);
    return 2;
  }
  int size = argc > 2 ? atoi(argv[2]) : 64;
  if (size < 8 || size > 1024) {
    fprintf(stderr, "%s: size must be 8 to 1024\n", argv[0]);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface *icon = PLATPaintIcon(size);
  if (icon == nullptr) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  // RGBA rows, each behind filter byte 0; the key colour becomes transparent.
  std::string raw;
  SDL_LockSurface(icon);
  for (int y = 0; y < size; y++) {
    raw += '\0';
    const Uint32 *row = reinterpret_cast<const Uint32 *>(static_cast<Uint8 *>(icon->pixels) + y * icon->pitch);
    for (int x = 0; x < size; x++) {
      Uint8 r, g, b;
      SDL_GetRGB(row[x], icon->format, &r, &g, &b);
      bool clear = row[x] == icon->format->colorkey;
      raw += static_cast<char>(clear ? 0 : r);
      raw += static_cast<char>(clear ? 0 : g);
      raw += static_cast<char>(clear ? 0 : b);
      raw += static_cast<char>(clear ? 0 : 255);
    }
  }
  SDL_UnlockSurface(icon);
  SDL_FreeSurface(icon);
  std::string header = _Be32(size) + _Be32(size) + std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + _Chunk("IHDR", header) +
                    _Chunk("IDAT", _Zlib(raw)) + _Chunk("IEND", "");
  FILE *out = fopen(argv[1], "wb");
  if (out == nullptr || fwrite(png.data(), 1, png.size(), out) != png.size() || fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  SDL_Quit();
  return 0;
}
