// Projection, landscape and object drawing.
#pragma once

#include <SDL.h>

#include "objects.h"

// SDL_FillRect's very result (*rect clipped in place as it clips it;
// nullptr: the whole clip rectangle), for less: SDL fills pixel by pixel,
// and the landscape is most of a frame. Surfaces that must be locked (the
// browser's canvas) are left to SDL, whose fill costs less there than a lock.
void DRAWFillRect(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour);
// The same into the pixels of a surface the caller has locked: many small
// fills (the font's) then cost one lock in all, where a lock reads the whole
// surface back and each SDL fill is a call into the browser.
void DRAWFillLocked(SDL_Surface *surface, SDL_Rect *rect, Uint32 colour);

// Sky and ground; brightness in percent (100 = full).
void DRAWLandscape(int night, int brightness);

// In: *x, *z world position. Out: *x screen x, *z screen y, *size percent.
void DRAWTranslate(int *x, int *z, int *size);

// Projects the object, sets its visibility and blits it when visible.
void DRAWObject(OBJECT *object);
