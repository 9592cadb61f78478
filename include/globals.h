// The one global record, which start-up fills (startup.h), and the
// fatal-error exit.
#pragma once

#include <SDL.h>

struct GLOBALS {
  SDL_Surface *display;  // the video surface
  SDL_Surface *surface;  // where level drawing goes; always == display
  SDL_Surface *sprites;  // the off-screen sprite sheet
  int xScreen;
  int yScreen;
  int depth;
  int treeCount;  // tree sizes laid out in the sheet, at most 79
  int scaler;     // sheet width in screen widths
  Uint32 transparent;  // the sheet's colour key
  SDL_Rect treeRect[80];
  int treeHeight[80];  // percent of a full-size tree
  SDL_Rect playerRect[3];
  SDL_Rect digitRect[10];
  int score;
  int highScore;
  int speed;
  int accel;  // option value x 6
  int turning;
  int enemyNear;
  int enemyMin;
  int enemyMax;
  int missileSpeed;  // option value / 3
  int collide;       // option value x 11 / 100
  int precision;
  int baseTrees;
  int incTrees;
  int startLevel;
  int enemies;
  int lives;
};

extern GLOBALS Glo;

// Prints the error line on standard error and exits with status 1.
[[noreturn]] void GLOError(int number, const char *module);

// Narrows a 64-bit intermediate to int modulo 2^32, the way 32-bit hardware
// wraps: extreme option values give a defined result, ordinary ones the exact one.
inline int GLOWrap(long long value) { return static_cast<int>(value); }
