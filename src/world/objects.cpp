// The level's object slots: creating, sorting and moving the enemy riders,
// and the missile's strike on them.
#include "objects.h"

#include <cstdlib>

#include "globals.h"
#include "platform.h"
#include "tree.h"
#include "wide.h"

static const char *const kModule = "objects";

static const int kFarLimit = 1126;

void OBJCreate(OBJECT *slots, LEVELINFO *level) {
  for (int i = 0; i < OBJ_SLOTS; i++) slots[i].inUse = 0;
  if (level->enemies > OBJ_MAX_ENEMIES) GLOError(30, kModule);
  for (int i = 0; i < level->enemies; i++) {
    OBJECT *rider = &slots[i];
    rider->kind = OBJ_BIKE;
    rider->x = PLATRandom() % 1024;
    if (PLATRandom() % 2 == 0) rider->x = -rider->x;
    rider->z = ((PLATRandom() % 40) * 1024 + 61440) / 100;
    rider->inUse = 1;
    rider->timer = 0;
    // The first move runs before the first steering change picks a speed:
    // start at the slowest speed of the range, without another draw.
    rider->speedPct = Glo.enemyMin;
  }
}

void OBJSort(OBJECT *slots) {
  for (int i = 0; i < OBJ_SLOTS; i++) {
    if (!slots[i].inUse) slots[i].z = OBJ_FREE_Z;
  }
  // Bubble sort: equal distances are never swapped, so their order stays.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < OBJ_SLOTS; i++) {
      if (slots[i].z < slots[i + 1].z) {
        OBJECT held = slots[i];
        slots[i] = slots[i + 1];
        slots[i + 1] = held;
        swapped = true;
      }
    }
  }
}

void OBJMoveEnemy(OBJECT *rider, Uint32 now, int dx, int dz, int fullStep) {
  long long advance = static_cast<long long>(fullStep) * rider->speedPct / 100;
  rider->z = GLOWrap(rider->z + advance - dz);
  if (rider->z > kFarLimit) rider->z = kFarLimit;
  int nearLimit = GLOWrap(static_cast<long long>(Glo.enemyNear) * 1024 / 100);
  if (rider->z < nearLimit) rider->z = nearLimit;

  if (rider->timer < now) {
    rider->timer = static_cast<Uint32>(PLATRandom() % 5000) + now + 2000u;
    // Straight turns left or right; a turn always straightens.
    int kind;
    do {
      kind = PLATRandom() % 3 + 1;
    } while (abs(rider->kind - kind) != 1);
    rider->kind = kind;
    long long range = static_cast<long long>(Glo.enemyMax) - Glo.enemyMin;
    // The draw is made even for an empty range, so the random sequence does
    // not depend on the options; the rider then rides at that one speed.
    long long extra = PLATRandom();
    extra = range == 0 ? 0 : extra % range;
    rider->speedPct = GLOWrap(Glo.enemyMin + extra);
  }

  int direction = 0;
  if (rider->kind == OBJ_BIKE_LEFT) direction = -1;
  if (rider->kind == OBJ_BIKE_RIGHT) direction = 1;
  // Four factors can exceed even 64 bits with extreme options.
  const WIDE product = WIDEProduct(static_cast<long long>(Glo.turning) * direction * rider->speedPct, fullStep);
  long long shift = GLOWrap(WIDEQuotientLow(product, 10000));
  rider->x = GLOWrap(rider->x + shift - dx);

  if (rider->x < -1024) {
    rider->x = -1024;
    rider->kind = OBJ_BIKE_RIGHT;
  }
  if (rider->x > 1024) {
    rider->x = 1024;
    rider->kind = OBJ_BIKE_LEFT;
  }
}

int OBJCheckHitEnemy(OBJECT *slots, int x, int z) {
  for (int i = 0; i < OBJ_SLOTS; i++) {
    OBJECT *rider = &slots[i];
    if (!rider->inUse || rider->kind < OBJ_BIKE_LEFT || rider->kind > OBJ_BIKE_RIGHT) continue;
    if (TREEHasHit(rider->x, rider->z, x, z)) {
      rider->kind = OBJ_BIKE_HIT;
      rider->timer = PLATTicks() + 1000u;
      // Farther riders are worth more: 20 points for every 51.2 units.
      long long points = 20 * (20LL * rider->z / 1024);
      Glo.score = GLOWrap(Glo.score + points);
      return 1;
    }
  }
  return 0;
}
