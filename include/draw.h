// Projection, landscape and object drawing.
#pragma once

#include "objects.h"

// Sky and ground; brightness in percent (100 = full).
void DRAWLandscape(int night, int brightness);

// The pixels SDL_FillRect writes (*rect clipped in place, as it clips it;
// nullptr: the whole clip rectangle), for less: the first row filled, the
// rest copied from it.
void DRAWFillRect(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour);

// In: *x, *z world position. Out: *x screen x, *z screen y, *size percent.
void DRAWTranslate(int *x, int *z, int *size);

// Projects the object, sets its visibility and blits it when visible.
void DRAWObject(OBJECT *object);
