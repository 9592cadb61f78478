// The object record shared by trees, riders and the missile; the level's
// object slots and the enemy riders.
#pragma once

#include <SDL.h>

enum {
  OBJ_TREE = -1,
  OBJ_MISSILE = 0,
  OBJ_BIKE_LEFT = 1,
  OBJ_BIKE = 2,
  OBJ_BIKE_RIGHT = 3,
  OBJ_BIKE_HIT = 4,
};

enum {
  OBJ_SLOTS = 18,          // level slots: riders and the missile
  OBJ_MAX_ENEMIES = 16,
  OBJ_MISSILE_SLOT = 17,
  OBJ_FREE_Z = -10240,     // z of a free slot after a sort
};

struct OBJECT {
  int screenX;
  int screenY;
  int screenSize;
  int kind;
  int visible;
  int x;
  int z;
  int remove;
  int inUse;
  Uint32 timer;  // tick of the next steering change, or of the end of the hit display
  int speedPct;
  int direction;
  OBJECT *next;
};

// One level's description.
struct LEVELINFO {
  int night;
  int enemies;  // riders to create; on return, riders still alive
  int trees;
};

void OBJCreate(OBJECT *slots, LEVELINFO *level);
void OBJSort(OBJECT *slots);
void OBJMoveEnemy(OBJECT *rider, Uint32 now, int dx, int dz, int fullStep);
int OBJCheckHitEnemy(OBJECT *slots, int x, int z);
