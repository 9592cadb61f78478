// Writes the game's window icon as a PNG, for desktop menus and the page's
// home screen: iconshot <out.png> [size]. libpng compresses it.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "icon.h"

// RGBA rows; the key colour becomes transparent.
static std::vector<png_byte> _Pixels(SDL_Surface *icon, int size) {
  // The vector starts zeroed, which is what makes a skipped pixel fully transparent.
  std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4);
  SDL_LockSurface(icon);
  for (int y = 0; y < size; y++) {
    // Rows are stepped by pitch, in bytes, because a surface row may be padded beyond its pixels.
    // The cast relies on the icon having 32-bit pixels.
    const Uint32 *row = reinterpret_cast<const Uint32 *>(static_cast<Uint8 *>(icon->pixels) + y * icon->pitch);
    png_byte *out = &rgba[static_cast<size_t>(y) * size * 4];
    for (int x = 0; x < size; x++, out += 4) {
      if (row[x] == icon->format->colorkey) continue;  // all zero: clear
      SDL_GetRGB(row[x], icon->format, &out[0], &out[1], &out[2]);
      out[3] = 255;
    }
  }
  SDL_UnlockSurface(icon);
  return rgba;
}

// Returns true only if libpng finished and the file closed without error; a failure midway can
// leave a partial file behind.
static bool _Write(const char *path, const std::vector<png_byte> &rgba, int size) {
  FILE *out = fopen(path, "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // A libpng error jumps back here with a nonzero value, which skips the block and leaves written
  // false, so the cleanup below runs either way.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows(size);
    // The row pointers refer into rgba itself, so it must stay unchanged until the image is
    // written.
    for (int y = 0; y < size; y++) rows[y] = const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * size * 4]);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // Closing comes first in the test so that it happens even after a failed write, and so that an
  // error in flushing buffered data counts.
  return fclose(out) == 0 && written;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s <out.png> [size]\n", argv[0]);
    return 2;
  }
  // Text that is not a number gives 0, which the range check then rejects.
  int size = argc > 2 ? atoi(argv[2]) : 64;
  if (size < 8 || size > 1024) {
    fprintf(stderr, "%s: size must be 8 to 1024\n", argv[0]);
    return 2;
  }
  // Must precede SDL_Init, which picks the video driver; the dummy one needs no display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface *icon = ICONPaint(size);
  if (icon == nullptr) {
    fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  // The pixels are copied out while the surface still exists, so SDL can be shut down before the
  // PNG is written.
  const std::vector<png_byte> rgba = _Pixels(icon, size);
  SDL_FreeSurface(icon);
  SDL_Quit();
  if (!_Write(argv[1], rgba, size)) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
