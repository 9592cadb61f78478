#include "pixels.h"

// Stores colour into count pixels, one pitch apart: four a pass, so that
// the loop's own count and branch are shared by four pixels.
template <int kBytes>
static void _PIXFillDown(Uint8 *pixel, int pitch, int count, Uint32 colour) {
  for (; count >= 4; count -= 4, pixel += 4 * pitch) {
    PIXStore(pixel, kBytes, colour);
    PIXStore(pixel + pitch, kBytes, colour);
    PIXStore(pixel + 2 * pitch, kBytes, colour);
    PIXStore(pixel + 3 * pitch, kBytes, colour);
  }
  for (; count > 0; count--, pixel += pitch) PIXStore(pixel, kBytes, colour);
}

void PIXFillColumn(SDL_Surface *target, int x, int y, int height, Uint32 colour) {
  const PIXELS to = PIXOf(target);
  if (x < to.left || x >= to.left + to.width) return;
  int top = y > to.top ? y : to.top;
  int bottom = y + height;
  if (bottom > to.top + to.height) bottom = to.top + to.height;
  if (bottom <= top) return;
  Uint8 *pixel = to.pixels + top * to.pitch + x * to.bytes;
  // One loop per pixel width, so that the store is chosen once per column.
  switch (to.bytes) {
    case 1:
      _PIXFillDown<1>(pixel, to.pitch, bottom - top, colour);
      break;
    case 2:
      _PIXFillDown<2>(pixel, to.pitch, bottom - top, colour);
      break;
    case 3:
      _PIXFillDown<3>(pixel, to.pitch, bottom - top, colour);
      break;
    default:
      _PIXFillDown<4>(pixel, to.pitch, bottom - top, colour);
      break;
  }
}
