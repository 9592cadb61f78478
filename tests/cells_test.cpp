// The run-length copies of the sheet's cells: whole levels drawn from them
// and from the sheet itself, compared byte for byte; the copies against the
// sheet; the tree-size table against the search it stands for.
#include "cells.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "draw.h"
#include "globals.h"
#include "harness.h"
#include "io.h"
#include "level.h"
#include "platform.h"
#include "sheet.h"
#include "sound.h"

namespace {

using harness::Rgb;

Mix_Chunk laserChunk, hitChunk, moveChunk;

void Initialise(const std::vector<std::string> &args) {
  harness::Initialise(args);
  missile = &laserChunk;
  dirchange = &moveChunk;
  hithim = &hitChunk;
}

// The pixel bytes of every row, padding left out.
std::vector<Uint8> Bytes(SDL_Surface *surface) {
  std::vector<Uint8> bytes;
  const int rowBytes = surface->w * surface->format->BytesPerPixel;
  SDL_LockSurface(surface);
  const Uint8 *pixels = static_cast<const Uint8 *>(surface->pixels);
  for (int y = 0; y < surface->h; y++) {
    const Uint8 *row = pixels + y * surface->pitch;
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  SDL_UnlockSurface(surface);
  return bytes;
}

// Colours only one kind of thing on screen has. Shades of the trunk's
// (182, 104, 44) are the only ones with red > green > blue > 0; a crown is
// pure green, which neither sky (cyan or black) nor ground reaches in row 0;
// the handlebars' post is grey, and nothing else grey reaches the bottom row.
bool Trunk(Rgb c) { return c.r > c.g && c.g > c.b && c.b > 0; }
bool Crown(Rgb c) { return c.r == 0 && c.b == 0 && c.g > 0; }
bool Grey(Rgb c) { return c.r > 32 && std::abs(c.r - c.g) <= 8 && std::abs(c.g - c.b) <= 8; }

// What the pictures of a level showed, for the check that the script
// reached every case it is meant to.
struct Seen {
  int leftEdge = 0;    // pictures with a trunk in the first column
  int rightEdge = 0;   // ...in the last column
  int topEdge = 0;     // ...with a crown in the first row
  int bottomEdge = 0;  // ...with the handlebars in the last row
  int tallTree = 0;    // ...with a trunk 5/6 of the way down: only a tree
                       // taller than the sheet (its cell cut) stands that low
  int lastTrees = 0;   // trunks in the last picture shown
};

void Look(SDL_Surface *screen, Seen *seen) {
  const int w = screen->w, h = screen->h;
  bool left = false, right = false, top = false, bottom = false, tall = false;
  for (int y = 0; y < h; y++) {
    left = left || Trunk(harness::Pixel(screen, 0, y));
    right = right || Trunk(harness::Pixel(screen, w - 1, y));
  }
  int trunks = 0;
  for (int x = 0; x < w; x++) {
    top = top || Crown(harness::Pixel(screen, x, 0));
    bottom = bottom || Grey(harness::Pixel(screen, x, h - 1));
    tall = tall || Trunk(harness::Pixel(screen, x, h * 5 / 6));
    for (int y = 0; y < h; y += 8) trunks += Trunk(harness::Pixel(screen, x, y));
  }
  seen->leftEdge += left;
  seen->rightEdge += right;
  seen->topEdge += top;
  seen->bottomEdge += bottom;
  seen->tallTree += tall;
  seen->lastTrees = trunks;
}

struct PlayCase {
  const char *name;
  std::vector<std::string> args;
  int night;
  int trees;
  int pictures;  // SELECT is pressed as this picture is shown; 0: a crash ends the level
  bool steer;    // steer left, then right, so that trees slide past both edges
};

void PrintTo(const PlayCase &c, std::ostream *os) { *os << c.name; }

class CellsPlayTest : public testing::TestWithParam<PlayCase> {
 protected:
  void TearDown() override {
    harness::Stop();
    CELLDrawFromSheet(0);
  }

  // Plays the case's level from the same start every time; shown is called
  // with each picture on the display. Returns LEVELRun's result.
  int Play(const std::function<void()> &shown) {
    const PlayCase &c = GetParam();
    Glo.score = 0;
    Glo.collide = c.pictures == 0 ? 1000 : 0;
    PLATForestAt(11);
    harness::Start(1000);
    IOInitialise();
    harness::Button(1000, PLAT_BUTTON_UP, true);
    // Fire held: missiles fly, strike riders, and struck riders flash.
    if (c.pictures != 0) harness::Button(1000, PLAT_BUTTON_START, true);
    if (c.steer) {
      harness::Button(1900, PLAT_BUTTON_LEFT, true);
      harness::Button(2600, PLAT_BUTTON_LEFT, false);
      harness::Button(2600, PLAT_BUTTON_RIGHT, true);
      harness::Button(3600, PLAT_BUTTON_RIGHT, false);
    }
    int count = 0;
    harness::OnUpdate([&](int) {
      shown();
      if (++count == c.pictures) harness::Press(PLAT_BUTTON_SELECT);
    });
    level_ = LEVELINFO{c.night, 16, c.trees};
    int result = LEVELRun(&level_);
    harness::Stop();
    return result;
  }

  LEVELINFO level_{};
};

TEST_P(CellsPlayTest, EveryPictureFromTheCopiesIsTheOneFromTheSheet) {
  const PlayCase &c = GetParam();
  Initialise(c.args);

  std::vector<std::vector<Uint8>> fromCopies;
  Seen seen;
  CELLDrawFromSheet(0);
  const int result = Play([&] {
    fromCopies.push_back(Bytes(Glo.display));
    Look(Glo.display, &seen);
  });

  CELLDrawFromSheet(1);
  size_t shown = 0;
  int differing = 0;
  Play([&] {
    if (shown < fromCopies.size()) {
      const std::vector<Uint8> fromSheet = Bytes(Glo.display);
      const std::vector<Uint8> &copied = fromCopies[shown];
      if (fromSheet != copied) {
        size_t at = 0;
        while (fromSheet[at] == copied[at]) at++;
        if (++differing <= 3) ADD_FAILURE() << "picture " << shown << " differs first at byte " << at;
      }
    }
    shown++;
  });
  EXPECT_EQ(shown, fromCopies.size());
  EXPECT_EQ(differing, 0);

  SCOPED_TRACE(testing::Message() << fromCopies.size() << " pictures");
  if (c.pictures == 0) {
    // Ended by the crash: 17 fade pictures, trees still standing in the last.
    EXPECT_EQ(result, 0);
    EXPECT_GT(level_.enemies, 0);
    EXPECT_GT(fromCopies.size(), 30u);
    EXPECT_GT(seen.lastTrees, 0);
  } else {
    EXPECT_EQ(result, 1);
    EXPECT_EQ(static_cast<int>(fromCopies.size()), c.pictures + 1);
  }
  EXPECT_GT(seen.bottomEdge, 0);
  EXPECT_GT(seen.topEdge, 0);
  EXPECT_GT(seen.tallTree, 0);
  if (c.steer) {
    EXPECT_GT(seen.leftEdge, 0);
    EXPECT_GT(seen.rightEdge, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CellsPlayTest,
    testing::Values(PlayCase{"day", {}, 0, 100, 260, true},
                    PlayCase{"day_32_bits", {"--depth", "32"}, 0, 100, 260, true},
                    PlayCase{"night", {}, 1, 60, 200, true}, PlayCase{"crash", {}, 0, 100, 0, false},
                    // Short and wide: digit cells beyond the sheet's foot.
                    PlayCase{"wide_screen", {"--xscreen", "480", "--yscreen", "90"}, 0, 100, 150, true}),
    [](const testing::TestParamInfo<PlayCase> &info) { return std::string(info.param.name); });

class CellsTest : public testing::Test {
 protected:
  void TearDown() override { CELLDrawFromSheet(0); }
};

// The comparison above means something only if the switch really changes
// where the pixels come from: paint over a rider's cell in the sheet after
// the copies were made, and only drawing from the sheet shows it.
TEST_F(CellsTest, SwitchChoosesWhereThePixelsComeFrom) {
  Initialise({});
  const CELL *rider = CELLSprite(OBJ_BIKE, 0);
  SDL_Rect cell = rider->rect;
  SDL_FillRect(Glo.sprites, &cell, SDL_MapRGB(Glo.sprites->format, 255, 0, 255));
  for (int fromSheet : {0, 1}) {
    SCOPED_TRACE(fromSheet);
    CELLDrawFromSheet(fromSheet);
    SDL_FillRect(Glo.display, nullptr, 0);
    OBJECT object{};
    object.kind = OBJ_BIKE;
    object.z = 512;  // projects to (160, 127)
    DRAWObject(&object);
    Uint8 r, g, b;
    SDL_GetRGB(SDL_MapRGB(Glo.display->format, 255, 0, 255), Glo.display->format, &r, &g, &b);
    EXPECT_EQ(harness::Pixel(Glo.display, 160, 127) == (Rgb{r, g, b}), fromSheet == 1);
  }
}

SDL_Rect TreeCell(int i) {
  SDL_Rect rect = Glo.treeRect[i];
  if (rect.y < 0) {
    rect.h = static_cast<Uint16>(rect.h + rect.y);
    rect.y = 0;
  }
  return rect;
}

// Each copy holds the pixels of its part of the sheet, clipped to the sheet
// as a blit from it would be; it is run-length encoded already (at start-up,
// not at its first blit during play), as our runs, and keyed like the sheet.
TEST_F(CellsTest, EveryCellIsAnEncodedCopyOfItsPartOfTheSheet) {
  struct Case {
    std::vector<std::string> args;
    int missingDigits;  // digit cells wholly below the sheet
  };
  const Case cases[] = {{{}, 0}, {{"--depth", "32"}, 0}, {{"--xscreen", "480", "--yscreen", "90"}, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.args.size() << " options");
    Initialise(c.args);
    std::vector<std::pair<const CELL *, SDL_Rect>> cells;
    for (int i = 0; i < Glo.treeCount; i++) cells.push_back({CELLTree(i), TreeCell(i)});
    for (int pose = 0; pose < 3; pose++) cells.push_back({CELLPlayer(pose), Glo.playerRect[pose]});
    for (int kind = 0; kind < 4; kind++) {
      for (int size = 0; size < 8; size++) {
        SDL_Rect rect;
        GLOGetSpriteRect(kind, size, &rect);
        cells.push_back({CELLSprite(kind, size), rect});
      }
    }
    for (int digit = 0; digit < 10; digit++) cells.push_back({CELLDigit(digit), Glo.digitRect[digit]});

    SDL_Surface *sheet = Glo.sprites;
    const int bytes = sheet->format->BytesPerPixel;
    int missing = 0;
    for (size_t k = 0; k < cells.size(); k++) {
      SCOPED_TRACE(testing::Message() << "cell " << k);
      const CELL *cell = cells[k].first;
      const SDL_Rect &rect = cells[k].second;
      EXPECT_EQ(cell->rect.x, rect.x);
      EXPECT_EQ(cell->rect.y, rect.y);
      EXPECT_EQ(cell->rect.w, rect.w);
      EXPECT_EQ(cell->rect.h, rect.h);
      const int w = std::min<int>(rect.w, sheet->w - rect.x);
      const int h = std::min<int>(rect.h, sheet->h - rect.y);
      if (h <= 0) {
        EXPECT_EQ(cell->copy, nullptr);
        missing++;
        continue;
      }
      SDL_Surface *copy = cell->copy;
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->w, w);
      EXPECT_EQ(copy->h, h);
      // Encoded as our runs, which draw it; so SDL never encodes it.
      EXPECT_NE(cell->runs, nullptr);
      EXPECT_EQ(copy->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL), static_cast<Uint32>(SDL_SRCCOLORKEY));
      EXPECT_EQ(copy->format->colorkey, Glo.transparent);
      EXPECT_EQ(copy->format->BitsPerPixel, sheet->format->BitsPerPixel);
      EXPECT_EQ(copy->format->Rmask, sheet->format->Rmask);
      EXPECT_EQ(copy->format->Gmask, sheet->format->Gmask);
      EXPECT_EQ(copy->format->Bmask, sheet->format->Bmask);
      // Locking decodes the copy; unlocking encodes it again.
      ASSERT_EQ(SDL_LockSurface(copy), 0);
      int wrongRows = 0;
      for (int y = 0; y < h; y++) {
        const Uint8 *want =
            static_cast<const Uint8 *>(sheet->pixels) + (rect.y + y) * sheet->pitch + rect.x * bytes;
        const Uint8 *got = static_cast<const Uint8 *>(copy->pixels) + y * copy->pitch;
        wrongRows += memcmp(want, got, w * bytes) != 0;
      }
      SDL_UnlockSurface(copy);
      EXPECT_EQ(wrongRows, 0);
    }
    EXPECT_EQ(missing, c.missingDigits);
  }
}

// Encoding leaves the drawing surface as it was (SDL's encoding, where our
// runs cannot draw, blits one pixel of every copy onto it and puts it back).
TEST_F(CellsTest, MakingTheCopiesLeavesTheScreenAsItWas) {
  Initialise({});
  SDL_Surface *screen = Glo.display;
  for (int y = 0; y < screen->h; y++) {
    SDL_Rect row{0, static_cast<Sint16>(y), static_cast<Uint16>(screen->w), 1};
    SDL_FillRect(screen, &row, SDL_MapRGB(screen->format, y, 255 - y, 7 * y));
  }
  const std::vector<Uint8> before = Bytes(screen);
  CELLMake();
  EXPECT_TRUE(Bytes(screen) == before);
  EXPECT_NE(CELLTree(0)->runs, nullptr);
}

// Our runs draw each cell as SDL's own blit of its copy does: the same bytes
// (the rest of the screen kept) and the same changed rectangle, at every
// pixel width, cut at each side of the clip rectangle and at its corners,
// wholly outside it, and for a cell with no pixel shown at all.
TEST_F(CellsTest, RunsDrawWhatSdlDrawsFromTheCopy) {
  struct Case {
    const char *depth;
    bool emptyCell;  // a rider's cell painted transparent before the copies are made
    bool ours;       // our runs draw: the screen's pixels mean what the sheet's do
  };
  // At 8 bits the screen's palette is not the sheet's: SDL maps each pixel.
  const Case cases[] = {
      {"8", false, false}, {"16", false, true}, {"24", false, true}, {"32", false, true}, {"16", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.emptyCell ? ", empty cell" : ""));
    Initialise({"--depth", c.depth, "--xscreen", "160", "--yscreen", "120"});
    SDL_Surface *screen = Glo.display;
    ASSERT_EQ(screen->format->BitsPerPixel, atoi(c.depth));
    if (c.emptyCell) {
      SDL_Rect rect = CELLSprite(OBJ_BIKE, 7)->rect;
      SDL_FillRect(Glo.sprites, &rect, Glo.transparent);
      CELLMake();
    }
    std::vector<const CELL *> cells;
    for (int i = 0; i < Glo.treeCount; i++) cells.push_back(CELLTree(i));
    for (int pose = 0; pose < 3; pose++) cells.push_back(CELLPlayer(pose));
    for (int kind = 0; kind < 4; kind++)
      for (int size = 0; size < 8; size++) cells.push_back(CELLSprite(kind, size));
    for (int digit = 0; digit < 10; digit++) cells.push_back(CELLDigit(digit));

    // The screen's memory (padding too) after the cell is drawn onto a
    // background.
    for (int y = 0; y < screen->h; y++) {
      SDL_Rect row{0, static_cast<Sint16>(y), static_cast<Uint16>(screen->w), 1};
      SDL_FillRect(screen, &row, SDL_MapRGB(screen->format, 3 * y, 255 - 2 * y, 5 * y));
    }
    // A clip rectangle inside the screen, so that cut runs would show
    // beyond it.
    SDL_Rect clip{9, 7, 130, 100};
    SDL_SetClipRect(screen, &clip);
    const size_t size = static_cast<size_t>(screen->pitch) * screen->h;
    const std::vector<Uint8> background(static_cast<Uint8 *>(screen->pixels),
                                        static_cast<Uint8 *>(screen->pixels) + size);
    std::vector<Uint8> want(size), got(size);
    auto draw = [&](int mode, const CELL *cell, SDL_Rect *where, std::vector<Uint8> *after) {
      std::memcpy(screen->pixels, background.data(), size);
      CELLDrawFromSheet(mode);
      CELLBlit(cell, screen, where);
      std::memcpy(after->data(), screen->pixels, size);
    };
    const CELL *empty = c.emptyCell ? CELLSprite(OBJ_BIKE, 7) : nullptr;
    int compared = 0, shown = 0;
    for (const CELL *cell : cells) {
      if (cell->copy == nullptr) continue;
      EXPECT_EQ(cell->runs != nullptr, c.ours);
      const int w = cell->copy->w, h = cell->copy->h;
      const int left = clip.x, top = clip.y, right = clip.x + clip.w, bottom = clip.y + clip.h;
      // Inside, cut at each side and each corner, and just outside each side.
      const int xs[] = {left + 3, left - w / 2, right - w / 2, left - w, right};
      const int ys[] = {top + 2, top - h / 2, bottom - h / 2, top - h, bottom};
      for (int x : xs) {
        for (int y : ys) {
          auto where = [&] {
            return testing::Message() << "cell " << w << " x " << h << " at " << x << ", " << y;
          };
          SDL_Rect bySdl{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
          SDL_Rect byRuns = bySdl;
          draw(CELL_BY_SDL, cell, &bySdl, &want);
          draw(CELL_FROM_COPIES, cell, &byRuns, &got);
          EXPECT_TRUE(got == want) << where();
          EXPECT_EQ(byRuns.x, bySdl.x) << where();
          EXPECT_EQ(byRuns.y, bySdl.y) << where();
          EXPECT_EQ(byRuns.w, bySdl.w) << where();
          EXPECT_EQ(byRuns.h, bySdl.h) << where();
          compared++;
          shown += want != background;
          if (cell == empty) EXPECT_TRUE(got == background) << where();
        }
      }
    }
    SDL_SetClipRect(screen, nullptr);
    // Nine of the 25 places show some of the cell. (At 8 bits SDL's own blit
    // of these copies leaves this screen as it was.)
    EXPECT_GT(compared, 1000);
    if (c.ours) EXPECT_GT(shown, compared / 4);
  }
}

// The runs hold every pattern of shown and transparent pixels, read a word
// at a time: the sheet is painted over with runs of 1 to 11 pixels of either
// kind at every offset, whole rows of each kind, and rows ending in each;
// every cell drawn by our runs must then be what SDL draws from its copy.
TEST_F(CellsTest, RunsHoldEveryPatternOfShownAndTransparentPixels) {
  // sdl12-compat (SDL 2 underneath, on the handhelds) fills and blits some
  // cut rectangles otherwise than SDL 1.2, whose results these are.
  if (harness::SdlIsCompat()) GTEST_SKIP() << "SDL 1.2's own fill and blit are the reference";
  for (const char *depth : {"16", "24", "32"}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    Initialise({"--depth", depth, "--xscreen", "160", "--yscreen", "120"});
    SDL_Surface *sheet = Glo.sprites, *screen = Glo.display;
    // Beside colours, the values next to the key: one bit off it at each end.
    const Uint32 top = 1u << (8 * sheet->format->BytesPerPixel - 1);
    const Uint32 shades[] = {SDL_MapRGB(sheet->format, 250, 10, 10), SDL_MapRGB(sheet->format, 10, 250, 10),
                             Glo.transparent ^ 1, Glo.transparent ^ top};
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < sheet->h; y++) {
      int x = 0;
      bool shown = y % 2 == 0;
      while (x < sheet->w) {
        int length = 1 + static_cast<int>(next() % 11);
        if (y % 7 == 3) length = sheet->w;  // a whole row of one kind
        SDL_Rect run{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(length), 1};
        SDL_FillRect(sheet, &run, shown ? shades[next() % 4] : Glo.transparent);
        x += length;
        shown = !shown;
      }
    }
    CELLMake();
    const SDL_Rect &clip = screen->clip_rect;
    const size_t size = static_cast<size_t>(screen->pitch) * screen->h;
    std::vector<Uint8> want(size), got(size);
    auto draw = [&](int mode, const CELL *cell, std::vector<Uint8> *after) {
      SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 90, 90, 90));
      CELLDrawFromSheet(mode);
      SDL_Rect where{clip.x, clip.y, 0, 0};
      CELLBlit(cell, screen, &where);
      std::memcpy(after->data(), screen->pixels, size);
    };
    std::vector<const CELL *> cells;
    for (int i = 0; i < Glo.treeCount; i++) cells.push_back(CELLTree(i));
    for (int pose = 0; pose < 3; pose++) cells.push_back(CELLPlayer(pose));
    for (int kind = 0; kind < 4; kind++)
      for (int size = 0; size < 8; size++) cells.push_back(CELLSprite(kind, size));
    int compared = 0, wrong = 0;
    for (const CELL *cell : cells) {
      if (cell->copy == nullptr) continue;
      ASSERT_NE(cell->runs, nullptr);
      draw(CELL_BY_SDL, cell, &want);
      draw(CELL_FROM_COPIES, cell, &got);
      compared++;
      if (got != want && ++wrong <= 3) ADD_FAILURE() << "cell " << cell->copy->w << " x " << cell->copy->h;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, 40);
  }
}

// The search the table stands for: the nearest height, the first of a tie,
// none when every height is 1000 or more away.
int SearchedTree(int size) {
  if (Glo.treeCount <= 0) return -1;
  auto distance = [size](int height) { return std::llabs(static_cast<long long>(size) - height); };
  // min_element gives the first of equal distances.
  const int *nearest = std::min_element(Glo.treeHeight, Glo.treeHeight + Glo.treeCount,
                                        [&](int a, int b) { return distance(a) < distance(b); });
  return distance(*nearest) < 1000 ? static_cast<int>(nearest - Glo.treeHeight) : -1;
}

// Compares over every size an object on screen can have (0 to 100) and far
// beyond on both sides.
int Mismatches() {
  int wrong = 0;
  for (int size = -1200; size <= 1300; size++) {
    if (CELLTreeForSize(size) == SearchedTree(size)) continue;
    if (++wrong <= 5)
      ADD_FAILURE() << "size " << size << ": " << CELLTreeForSize(size) << ", searched "
                    << SearchedTree(size);
  }
  return wrong;
}

TEST_F(CellsTest, TreeTableChoosesWhatTheSearchChoosesAtEverySize) {
  // The layouts start-up makes; 79 sizes repeat heights, so ties are decided
  // by the first of them.
  const std::vector<std::string> layouts[] = {
      {}, {"--scaler", "2"}, {"--scaler", "7"}, {"--xscreen", "1280", "--yscreen", "960"}};
  for (const auto &args : layouts) {
    SCOPED_TRACE(testing::Message() << args.size() << " options");
    Initialise(args);
    EXPECT_EQ(Mismatches(), 0);
  }
  // Hand-made heights: out of order, tied, far apart, rising with repeats
  // before a nearer height or with sizes halfway between two, none at all.
  struct Case {
    std::vector<int> heights;
  };
  const Case cases[] = {{{20, 22}},
                        {{22, 20}},
                        {{21, 21}},
                        {{50, 10, 50, 90, 10}},
                        {{-500, 700}},
                        {{5, 5, 7}},
                        {{10, 20, 20, 30, 30, 30}},
                        {{-2000, 0, 3000}},
                        {{1, 1, 1, 1}},
                        {{0, 2, 4, 6, 98, 100}},
                        {{}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.heights));
    Glo.treeCount = static_cast<int>(c.heights.size());
    for (size_t i = 0; i < c.heights.size(); i++) Glo.treeHeight[i] = c.heights[i];
    CELLMake();
    EXPECT_EQ(Mismatches(), 0);
  }
  EXPECT_EQ(CELLTreeForSize(50), -1);  // no tree sizes at all
}

}  // namespace
