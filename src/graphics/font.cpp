// 8 x 8 block font: each inked font pixel is one filled rectangle, and
// corner-touching pixels are joined by a diagonal run so strokes stay closed.
#include "font.h"

#include "draw.h"
#include "globals.h"

// Glyph 0 is the box, 1..10 the digits, 11..36 the letters A..Z. Byte r is
// pixel row r from the top; bit 0x80 is the leftmost column.
static const Uint8 _Font[37 * 8] = {
  0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF,  // box
  0x00, 0x3C, 0x46, 0x4A, 0x52, 0x62, 0x3C, 0x00,  // 0
  0x00, 0x18, 0x28, 0x08, 0x08, 0x08, 0x3E, 0x00,  // 1
  0x00, 0x3C, 0x42, 0x04, 0x18, 0x20, 0x7E, 0x00,  // 2
  0x00, 0x3C, 0x42, 0x1C, 0x02, 0x42, 0x3C, 0x00,  // 3
  0x00, 0x0C, 0x14, 0x24, 0x44, 0x7E, 0x04, 0x00,  // 4
  0x00, 0x7E, 0x40, 0x7C, 0x02, 0x42, 0x3C, 0x00,  // 5
  0x00, 0x3C, 0x40, 0x7C, 0x42, 0x42, 0x3C, 0x00,  // 6
  0x00, 0x7E, 0x02, 0x04, 0x08, 0x10, 0x10, 0x00,  // 7
  0x00, 0x3C, 0x42, 0x3C, 0x42, 0x42, 0x3C, 0x00,  // 8
  0x00, 0x3C, 0x42, 0x42, 0x3E, 0x02, 0x3C, 0x00,  // 9
  0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00,  // A
  0x00, 0x7C, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00,  // B
  0x00, 0x3C, 0x42, 0x40, 0x40, 0x42, 0x3C, 0x00,  // C
  0x00, 0x7C, 0x42, 0x42, 0x42, 0x42, 0x7C, 0x00,  // D
  0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x7E, 0x00,  // E
  0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x40, 0x00,  // F
  0x00, 0x3C, 0x42, 0x40, 0x4E, 0x42, 0x3C, 0x00,  // G
  0x00, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00,  // H
  0x00, 0x7C, 0x10, 0x10, 0x10, 0x10, 0x7C, 0x00,  // I
  0x00, 0x02, 0x02, 0x02, 0x02, 0x42, 0x3C, 0x00,  // J
  0x00, 0x44, 0x48, 0x70, 0x48, 0x44, 0x42, 0x00,  // K
  0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7E, 0x00,  // L
  0x00, 0x42, 0x66, 0x5A, 0x42, 0x42, 0x42, 0x00,  // M
  0x00, 0x42, 0x62, 0x52, 0x4A, 0x46, 0x42, 0x00,  // N
  0x00, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x3C, 0x00,  // O
  0x00, 0x7C, 0x42, 0x42, 0x7C, 0x40, 0x40, 0x00,  // P
  0x00, 0x3C, 0x42, 0x42, 0x4A, 0x44, 0x3A, 0x00,  // Q
  0x00, 0x7C, 0x42, 0x42, 0x7C, 0x44, 0x42, 0x00,  // R
  0x00, 0x3E, 0x40, 0x3C, 0x02, 0x02, 0x7C, 0x00,  // S
  0x00, 0xFE, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00,  // T
  0x00, 0x42, 0x42, 0x42, 0x42, 0x42, 0x3C, 0x00,  // U
  0x00, 0x42, 0x42, 0x42, 0x24, 0x24, 0x18, 0x00,  // V
  0x00, 0x42, 0x42, 0x42, 0x5A, 0x66, 0x42, 0x00,  // W
  0x00, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x00,  // X
  0x00, 0x82, 0x44, 0x28, 0x10, 0x10, 0x10, 0x00,  // Y
  0x00, 0x7E, 0x04, 0x08, 0x10, 0x20, 0x7E, 0x00,  // Z
};

// Outside the 8 x 8 square everything reads as blank.
static int _FONTPixelSet(const Uint8 *glyph, int column, int row) {
  if (column < 0 || column > 7 || row < 0 || row > 7) return 0;
  return (glyph[row] & (0x80 >> column)) != 0 ? 1 : 0;
}

// Steps the start pixel, painted already, towards its diagonal neighbour
// about one screen pixel at a time; the neighbour paints itself.
static void _FONTAngleDraw(SDL_Surface *target, SDL_Rect *start, int dx, int dy, Uint32 colour) {
  if (target == nullptr) GLOError(107, "font");
  if (start == nullptr) GLOError(108, "font");
  int ax = dx < 0 ? -dx : dx;
  int ay = dy < 0 ? -dy : dy;
  int n = ax > ay ? ax : ay;
  for (int k = 1; k < n; k++) {
    SDL_Rect r;
    r.x = static_cast<Sint16>(start->x + (dx * k) / n);
    r.y = static_cast<Sint16>(start->y + (dy * k) / n);
    r.w = start->w;
    r.h = start->h;
    DRAWFillLocked(target, &r, colour);
  }
}

static int _FONTGlyphIndex(int character) {
  if (character >= 'a' && character <= 'z') return 11 + (character - 'a');
  if (character >= 'A' && character <= 'Z') return 11 + (character - 'A');
  if (character >= '0' && character <= '9') return 1 + (character - '0');
  return 0;
}

void FONTChar(SDL_Surface *target, SDL_Rect *cell, Uint32 colour, int character) {
  if (target == nullptr) GLOError(59, "font");
  if (cell == nullptr) GLOError(60, "font");
  int pw = cell->w / 8;
  int ph = cell->h / 8;
  if (character == ' ') return;
  const Uint8 *glyph = &_Font[_FONTGlyphIndex(character) * 8];
  // One lock for all the glyph's fills, nested in the caller's if it holds one.
  if (SDL_LockSurface(target) < 0) return;
  for (int i = 0; i < 8; i++) {
    for (int j = 0; j < 8; j++) {
      if (!_FONTPixelSet(glyph, i, j)) continue;
      SDL_Rect r;
      r.x = static_cast<Sint16>(cell->x + pw * i);
      r.y = static_cast<Sint16>(cell->y + ph * j);
      r.w = static_cast<Uint16>(pw);
      r.h = static_cast<Uint16>(ph);
      // The fill clips r in place; the runs start from the clipped rectangle.
      DRAWFillLocked(target, &r, colour);
      int below = _FONTPixelSet(glyph, i, j + 1);
      if (!below && !_FONTPixelSet(glyph, i - 1, j) && _FONTPixelSet(glyph, i - 1, j + 1)) {
        _FONTAngleDraw(target, &r, -pw, ph, colour);
      }
      if (!below && !_FONTPixelSet(glyph, i + 1, j) && _FONTPixelSet(glyph, i + 1, j + 1)) {
        _FONTAngleDraw(target, &r, pw, ph, colour);
      }
    }
  }
  SDL_UnlockSurface(target);
}

void FONTString(SDL_Surface *target, const FONTSTYLE *style, int x, int y, const char *text) {
  int width = target->w;
  int height = target->h;
  int cw = GLOWrap(static_cast<long long>(width) * style->xSize / 1000);
  int ch = GLOWrap(static_cast<long long>(height) * style->ySize / 1000);
  int length = 0;
  while (text[length] != '\0') length++;
  int left;
  if (x < 0) {
    left = width / 2 - GLOWrap(static_cast<long long>(length) * cw / 2);
  } else {
    left = GLOWrap(static_cast<long long>(width) * x / 100);
  }
  int top = GLOWrap(static_cast<long long>(height) * y / 100);
  Uint32 colour = SDL_MapRGB(target->format, static_cast<Uint8>(style->red),
                             static_cast<Uint8>(style->green), static_cast<Uint8>(style->blue));
  FONTRow(target, left, top, cw, ch, colour, text);
}

void FONTRow(SDL_Surface *target, int x, int y, int cw, int ch, Uint32 colour, const char *text) {
  if (SDL_LockSurface(target) < 0) return;
  for (int i = 0; text[i] != '\0'; i++) {
    SDL_Rect cell;
    cell.x = static_cast<Sint16>(x + cw * i);
    cell.y = static_cast<Sint16>(y);
    cell.w = static_cast<Uint16>(cw);
    cell.h = static_cast<Uint16>(ch);
    FONTChar(target, &cell, colour, static_cast<unsigned char>(text[i]));
  }
  SDL_UnlockSurface(target);
}
