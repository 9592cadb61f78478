#include "level.h"

#include <SDL.h>

#include <cstdio>

#include "cells.h"
#include "draw.h"
#include "font.h"
#include "globals.h"
#include "io.h"
#include "objects.h"
#include "platform.h"
#include "sound.h"
#include "tree.h"
#include "wide.h"

// The divisions of a product by an unsigned tick count are unsigned: a
// negative product (a negative speed option) divides as its 32-bit unsigned
// image. A positive product is divided whole, so a huge speed option cannot
// wrap it before the division.
static int _LEVELUnsignedDiv(WIDE product, unsigned divisor) {
  if (product.negative) return GLOWrap(WIDELow(product) / divisor);
  return GLOWrap(WIDEQuotientLow(product, divisor));
}

static void _LEVELShow(void) { PLATShowFrame(Glo.display); }

static void _LEVELBanner(LEVELINFO *level, TREELIST *forest) {
  static const char kText[] = "Night Patrol";
  const int w = Glo.display->w;
  const int h = Glo.display->h;
  DRAWLandscape(level->night, 100);
  TREEDrawAll(forest, 0, 1024);
  Uint32 yellow = SDL_MapRGB(Glo.display->format, 255, 255, 0);
  const int cw = w / 20;
  const int ch = h / 12;
  FONTRow(Glo.display, w / 2 - (12 * cw) / 2, h / 2 - ch / 2, cw, ch, yellow, kText);
  _LEVELShow();
  PLATWait(PLATTicks(), 1500);
}

// Sky, ground and trees only, darker step by step: 100, 94 ... 4.
static void _LEVELFadeOut(LEVELINFO *level, TREELIST *forest) {
  for (int brightness = 100; brightness > 0; brightness -= 6) {
    Uint32 start = PLATTicks();
    DRAWLandscape(level->night, brightness);
    TREEDrawAll(forest, 0, 1024);
    _LEVELShow();
    PLATWait(start, 50);
  }
}

// Trees and objects back to front: each object after the trees between it
// and the next farther object; the first negative distance closes the walk
// and its slice takes every nearer tree.
static void _LEVELDrawWorld(OBJECT *slots, TREELIST *forest) {
  int far = 1024;
  for (int i = 0; i < OBJ_SLOTS; i++) {
    TREEDrawAll(forest, slots[i].z, far);
    far = slots[i].z;
    if (slots[i].inUse) DRAWObject(&slots[i]);
    if (slots[i].z < 0) break;
  }
}

static void _LEVELDrawScore(void) {
  // Six digits, the last six of a larger score.
  int shown = Glo.score % 1000000;
  if (shown < 0) shown += 1000000;
  char digits[7];
  snprintf(digits, sizeof digits, "%06d", shown);
  const SDL_Rect &zero = Glo.digitRect[0];
  for (int i = 0; i < 6; i++) {
    SDL_Rect cell;
    cell.x = static_cast<Sint16>(zero.w * i + 10);
    cell.y = static_cast<Sint16>(Glo.display->h - zero.h - 10);
    CELLBlit(CELLDigit(digits[i] - '0'), Glo.surface, &cell);
  }
}

// Cell 0 steering left, 1 straight, 2 right; placed by cell 0's size so the
// bars do not jump, with the lower 30 % below the screen edge.
static void _LEVELDrawPlayer(int steer) {
  const SDL_Rect &straight = Glo.playerRect[0];
  SDL_Rect cell;
  cell.x = static_cast<Sint16>(Glo.display->w / 2 - straight.w / 2);
  cell.y = static_cast<Sint16>(Glo.display->h - (straight.h * 70) / 100);
  CELLBlit(CELLPlayer(steer + 1), Glo.display, &cell);
}

int LEVELRun(LEVELINFO *level) {
  int done = 0;
  int leave = 0;
  OBJECT slots[OBJ_SLOTS];
  TREELIST forest;
  TREEInitialise(&forest, level->trees);
  OBJCreate(slots, level);

  const int topSpeed = GLOWrap(Glo.speed * 768LL / 100);
  int playerSpeed = 0;
  int distanceCount = 0;
  Uint32 nextSpeedStep = 0;

  if (level->night) _LEVELBanner(level, &forest);

  do {
    const Uint32 frameStart = PLATTicks();
    OBJSort(slots);
    DRAWLandscape(level->night, 100);
    _LEVELDrawWorld(slots, &forest);
    _LEVELDrawScore();

    int controls = IOController();
    if (controls & IO_EXIT) {
      leave = 1;
      done = 1;
    }
    int steer = 0;
    if (controls & IO_LEFT) steer = -1;
    if (controls & IO_RIGHT) steer = 1;

    if (frameStart > nextSpeedStep) {
      if (controls & IO_UP) playerSpeed += 10;
      if (controls & IO_DOWN) playerSpeed -= 10;
      if (playerSpeed < 0) playerSpeed = 0;
      if (playerSpeed > 100) playerSpeed = 100;
      nextSpeedStep = frameStart + static_cast<Uint32>(Glo.accel / 10);
    }

    _LEVELDrawPlayer(steer);
    _LEVELShow();
    PLATWait(frameStart, 10);

    const Uint32 elapsed = PLATTicks() - frameStart;
    const int perSecond = GLOWrap(static_cast<long long>(playerSpeed) * topSpeed / 100);
    const int dz = _LEVELUnsignedDiv(WIDEProduct(perSecond, elapsed), 1000);
    const int dx = GLOWrap(static_cast<long long>(steer) * dz * Glo.turning / 100);

    if (TREEMoveAll(&forest, dx, dz)) {
      done = 1;
      _LEVELFadeOut(level, &forest);
    }

    distanceCount = GLOWrap(static_cast<long long>(distanceCount) + dz);
    if (distanceCount > 256) {
      distanceCount = 0;
      Glo.score++;
    }

    level->enemies = 0;
    int missileSlot = -1;
    const int fullStep = _LEVELUnsignedDiv(WIDEProduct(topSpeed, elapsed), 1000);
    for (int i = 0; i < OBJ_SLOTS; i++) {
      OBJECT *slot = &slots[i];
      if (!slot->inUse) continue;
      if (slot->kind >= OBJ_BIKE_LEFT && slot->kind <= OBJ_BIKE_RIGHT) {
        level->enemies++;
        OBJMoveEnemy(slot, PLATTicks(), dx, dz, fullStep);
      } else if (slot->kind == OBJ_MISSILE) {
        missileSlot = i;
      } else if (slot->kind == OBJ_BIKE_HIT) {
        // A hit rider stays put and still counts while it flashes.
        level->enemies++;
        if (PLATTicks() > slot->timer) slot->inUse = 0;
      }
    }
    if (level->enemies == 0) done = 1;

    if (missileSlot >= 0) {
      OBJECT *shot = &slots[missileSlot];
      if (TREECheckMissileHit(shot->x, shot->z, &forest) == 1) {
        shot->inUse = 0;
        missileSlot = -1;
      } else if (OBJCheckHitEnemy(slots, shot->x, shot->z) == 1) {
        shot->inUse = 0;
        missileSlot = -1;
        PLATPlaySound(hithim);
      }
    }

    if (missileSlot < 0) {
      int again = IOController();
      OBJECT *shot = &slots[OBJ_MISSILE_SLOT];
      if ((again & IO_FIRE) && !shot->inUse) {
        PLATPlaySound(missile);
        shot->kind = OBJ_MISSILE;
        shot->z = 0;
        shot->x = 0;
        shot->remove = 0;
        shot->inUse = 1;
        shot->direction = 0;
        if (again & IO_LEFT) shot->direction = -1;
        if (again & IO_RIGHT) shot->direction = 1;
      }
    } else {
      OBJECT *shot = &slots[missileSlot];
      // An int times a tick count fits 64 bits; the third factor may not.
      const WIDE travel = WIDEProduct(static_cast<long long>(Glo.missileSpeed) * elapsed, topSpeed);
      const int step = _LEVELUnsignedDiv(travel, 10000);
      shot->z = GLOWrap(static_cast<long long>(shot->z) + step - dz);
      shot->x = GLOWrap(static_cast<long long>(shot->direction) * step * Glo.turning / 200 +
                        shot->x - dx);
      if (shot->z > 1023) shot->inUse = 0;
    }
  } while (!done);

  if (Glo.score > Glo.highScore) Glo.highScore = Glo.score;
  return leave;
}
