#include "sprites.h"

#include <cmath>

#include "treedraw.h"

// The cell being painted, set by SPRSetDraw.
static SDL_Surface *_Surface;
static SDL_Rect *_Rect;
static int _Step;  // sampling step in model units; 0 paints nothing
static double _Sin;
static double _Cos;

void SPRSetDraw(SDL_Surface *target, SDL_Rect *cell, int angle) {
  _Surface = target;
  _Rect = cell;
  // About two samples per pixel along each axis, so rotated shapes have no
  // holes. An empty cell gets no samples; a cell over 2048 wide and high
  // together still gets one per model unit rather than a step of 0.
  int span = cell->w + cell->h;
  if (span == 0) {
    _Step = 0;
  } else {
    _Step = 2048 / span;
    if (_Step < 1) _Step = 1;
  }
  double a = (static_cast<double>(angle) + static_cast<double>(angle)) * 3.14159 / 360.0;
  _Cos = std::cos(a);
  _Sin = std::sin(-a);
}

// Rotates one model-space sample and fills the pixel it lands on.
static void _SPRPlot(int x, int y, Uint32 colour) {
  int u = static_cast<int>(_Cos * x - _Sin * y);
  int v = static_cast<int>(_Sin * x + _Cos * y);
  if (u > 1024 || u < -1024 || v > 1024 || v < -1024) return;
  SDL_Rect pixel;
  pixel.x = static_cast<Sint16>(_Rect->x + ((u + 1024) * _Rect->w) / 2048);
  pixel.y = static_cast<Sint16>(_Rect->y + ((v + 1024) * _Rect->h) / 2048);
  pixel.w = 1;
  pixel.h = 1;
  SDL_FillRect(_Surface, &pixel, colour);
}

// Wide rectangles are lit a third of the way down, others two thirds of the
// way to the right.
static void _SPRRect(int x, int y, int w, int h, int red, int green, int blue) {
  if (_Step < 1) return;
  for (int i = 0; i < w; i += _Step) {
    for (int j = 0; j < h; j += _Step) {
      Uint32 colour;
      if (w > h) {
        colour = TREEGetColour(_Surface, j - h / 3, (2 * h) / 3, red, green, blue);
      } else {
        colour = TREEGetColour(_Surface, i - (2 * w) / 3, (2 * w) / 3, red, green, blue);
      }
      _SPRPlot(x + i, y + j, colour);
    }
  }
}

// A ball lit from the upper right, filled row by row.
static void _SPREllipse(int cx, int cy, int rx, int ry, int red, int green, int blue) {
  if (_Step < 1) return;
  for (int j = -ry; j < ry; j += _Step) {
    int half = static_cast<int>(std::sqrt(static_cast<double>(ry * ry - j * j)));
    half = (half * rx) / ry;
    for (int i = -half; i < half; i += _Step) {
      // The highlight's horizontal offset is ry / 3 on purpose: the distance
      // is measured on the vertical radius' scale.
      int a = ((i - ry / 3) * ry) / rx;
      int b = j + ry / 3;
      int d = static_cast<int>(std::sqrt(static_cast<double>(a * a + b * b)));
      _SPRPlot(cx + i, cy + j, TREEGetColour(_Surface, d, 2 * ry, red, green, blue));
    }
  }
}

void SPRDrawPlayer(void) {
  // The upright post stays vertical whatever the lean.
  double savedSin = _Sin;
  double savedCos = _Cos;
  _Sin = 0.0;
  _Cos = 1.0;
  _SPRRect(-300, 0, 600, 1024, 192, 192, 192);
  _Sin = savedSin;
  _Cos = savedCos;

  _SPRRect(-768, -128, 1536, 256, 192, 192, 192);
  _SPREllipse(-768, 0, 100, 100, 255, 255, 0);
  _SPRRect(-868, 0, 200, 1024, 255, 255, 0);
  _SPREllipse(768, 0, 100, 100, 255, 255, 0);
  _SPRRect(668, 0, 200, 1024, 255, 255, 0);
  _SPREllipse(0, 0, 360, 360, 0, 0, 0);
  _SPREllipse(0, 0, 340, 340, 255, 255, 255);
}

void SPRDrawBike(void) {
  _SPREllipse(0, -700, 300, 300, 255, 255, 255);
  _SPREllipse(-400, -300, 200, 300, 255, 255, 255);
  _SPREllipse(400, -300, 200, 300, 255, 255, 255);
  _SPRRect(-400, -600, 800, 800, 255, 255, 255);
  _SPRRect(-600, 200, 1200, 400, 255, 255, 0);
  for (int side = -1; side <= 1; side += 2) {
    _SPREllipse(600 * side, 400, 350, 350, 0, 0, 0);
    _SPREllipse(600 * side, 400, 320, 320, 255, 255, 0);
    _SPREllipse(600 * side, 400, 210, 210, 255, 0, 0);
  }
}

void SPRDrawMissile(void) {
  _SPREllipse(-600, 0, 500, 500, 255, 0, 0);
  _SPREllipse(600, 0, 500, 500, 255, 0, 0);
}
