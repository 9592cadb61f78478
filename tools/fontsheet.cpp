// Writes a picture of the block font for looking at the glyphs by eye:
//   fontsheet <file.bmp>
// Left: the title screen's texts at 320 x 240. Right: every glyph in
// 9 x 14 cells (1 x 1 font pixels) and 18 x 28 cells. Below: every glyph in
// 64 x 48 cells (8 x 6 font pixels).
#include <cstdio>

#include "font.h"

namespace {

// Lays out one sheet of text samples, so that a change to the font shows at several sizes at once.
// The title texts are painted on a surface of their own and copied into the sheet's top left
// corner; the sample rows and the large glyph grid go straight onto the sheet through Row. All
// drawing ends in the font's two calls, one for a single cell and one for a styled string.
constexpr char kGlyphs[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!";

void Row(SDL_Surface *sheet, int x, int y, int w, int h, const char *text, Uint32 colour) {
  for (int i = 0; text[i] != '\0'; i++) {
    // The cell is built anew for each character, so positions come from the index alone: in a 9
    // wide row starting at 330, character 2 begins at 348. Nothing wraps or checks the width, so
    // the text must fit.
    SDL_Rect cell = {static_cast<Sint16>(x + i * w), static_cast<Sint16>(y), static_cast<Uint16>(w),
                     static_cast<Uint16>(h)};
    // The cast keeps character codes above 127 from turning negative where char is signed.
    FONTChar(sheet, &cell, colour, static_cast<unsigned char>(text[i]));
  }
}

// The title screen's texts, each at its own size and place.
void Title(SDL_Surface *screen) {
  struct Line {
    const char *text;
    int x, y, width, height, red, green, blue;
  };
  // Order matters: the cyan 3D lands two pixels right of and below the blue one and covers part of
  // it, leaving a blue edge.
  const Line lines[] = {
      {"ThornWhirl", -1, 5, 90, 300, 255, 255, 0},
      {"3D", 58, 18, 200, 200, 0, 0, 255},
      {"3D", 60, 20, 200, 200, 0, 255, 255},
      {"Written by Orvanne", -1, 45, 30, 60, 0, 255, 0},
      {"Original by Tamsker", -1, 52, 30, 60, 0, 255, 0},
      {"GP2X Port by Quillet", -1, 59, 30, 60, 0, 255, 0},
      {"High Score 123450", -1, 70, 30, 60, 0, 255, 0},
      {"Fire to Start    Sel to Exit", -1, 80, 30, 60, 255, 255, 255},
  };
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  for (const Line &line : lines) {
    FONTSTYLE style = {line.width, line.height, line.red, line.green, line.blue};
    FONTString(screen, &style, line.x, line.y, line.text);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fontsheet <file.bmp>\n");
    return 2;
  }
  SDL_Surface *sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, 720, 460, 16, 0xF800, 0x07E0, 0x001F, 0);
  SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
  if (sheet == nullptr || screen == nullptr) {
    fprintf(stderr, "fontsheet: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(sheet, nullptr, SDL_MapRGB(sheet->format, 40, 40, 40));
  Title(screen);
  SDL_Rect at = {0, 0, 320, 240};
  // Only the position in the rectangle counts for a blit; the size comes from the source.
  SDL_BlitSurface(screen, nullptr, sheet, &at);

  Uint32 white = SDL_MapRGB(sheet->format, 255, 255, 255);
  Uint32 yellow = SDL_MapRGB(sheet->format, 255, 255, 0);
  Row(sheet, 330, 8, 9, 14, "ABCDEFGHIJKLM", white);
  Row(sheet, 330, 24, 9, 14, "NOPQRSTUVWXYZ", white);
  Row(sheet, 330, 40, 9, 14, "0123456789 !:-", white);
  Row(sheet, 330, 56, 9, 14, "THE QUICK BROWN FOX JUMPS", white);
  Row(sheet, 330, 72, 9, 14, "OVER A LAZY DOG 1234567890", white);
  Row(sheet, 330, 96, 18, 28, "ABCDEFGHIJKLMNOPQR", yellow);
  Row(sheet, 330, 126, 18, 28, "STUVWXYZ0123456789", yellow);

  for (int i = 0; kGlyphs[i] != '\0'; i++) {
    char one[2] = {kGlyphs[i], '\0'};
    // Eleven cells of 64 take 704 of the 720 pixels. The last glyph, index 36, falls in column 3
    // of row 3, at 192, 406, and ends at 454, inside the height of 460.
    Row(sheet, 64 * (i % 11), 250 + 52 * (i / 11), 64, 48, one, white);
  }

  int status = 0;
  if (SDL_SaveBMP(sheet, argv[1]) != 0) {
    fprintf(stderr, "fontsheet: %s\n", SDL_GetError());
    status = 1;
  }
  SDL_FreeSurface(screen);
  SDL_FreeSurface(sheet);
  return status;
}
