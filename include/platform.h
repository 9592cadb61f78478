// What differs between machines: the game's clock and its waits, the desktop's
// keys and window, the window icon. The game's modules call these instead of
// reaching the machine themselves.
#pragma once

#include <SDL.h>

// Milliseconds on the game's clock.
Uint32 PLATTicks(void);

// Gives the processor back for about ms milliseconds.
void PLATSleep(Uint32 ms);

// Returns once duration milliseconds have passed since start on the game's
// clock, at most about a millisecond late, sleeping meanwhile.
void PLATWait(Uint32 start, Uint32 duration);

// The sheet's colour for "no sprite here", which every blit leaves out: its
// colour key where SDL honours colour keys, fully transparent in the browser.
Uint32 PLATKeyColour(SDL_Surface *sheet);

// Ends the program after SELECT at the title: SDL is shut down and the
// console's menu program takes over (on a desktop it is missing and the game
// simply ends); in the browser the page is told the game is over.
void PLATHandOver(void);

// How often a wait for the controls looks at them.
enum { PLAT_POLL_MS = 10 };

// An event that is not a console button: a desktop key gives the button it
// stands for, pressed or released; the window's own events are handled here
// (closing the window ends the program with status 0, F11 and Alt+Enter
// switch between window and full screen). Gives -1 when no button changes.
int PLATDesktopEvent(const SDL_Event *event, int *pressed);

// Paints the game's icon (a tree) into a new surface of size x size pixels,
// transparent around it through its colour key; nullptr when SDL cannot
// make the surface.
SDL_Surface *PLATPaintIcon(int size);

// Gives the window its icon; must come before the video mode is set.
void PLATSetIcon(void);
