/*
 * Puts a scripted world between the code under test and SDL, the mixer, the C library and two of
 * the game's own functions. It uses the linker's --wrap naming: a wrapped call to X lands in
 * __wrap_X, which may go on to __real_X. After Start, time is a counter that moves on as the code
 * reads the clock, polls in vain or sleeps, and queued events come out once the counter reaches
 * them. The wrappers record what passes and call the test's hooks. All of this state is shared by
 * the whole process, so Start and Stop mark the bounds of a test.
 */
#include "harness.h"

#include "forest.h"
#include "globals.h"
#include "level.h"
#include "startup.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// The script stays sorted by due time, which lets the poll look at the front entry alone.
struct Scripted {
  Uint32 at;
  SDL_Event event;
};

bool virtualOn = false;
Uint32 clockMs = 0;
// Added at each reading of the clock, so a loop that only waits for SDL_GetTicks to move on still
// ends. With 0, readings leave the clock still.
Uint32 tickStep = 1;
std::deque<Scripted> script;
std::function<void(int)> updateHook;
std::function<void(Uint32)> sleepHook;
int updates = 0;
std::vector<Mix_Chunk *> sounds;
std::vector<std::string> calls;
std::vector<Uint32> sleeps;
// Start leaves this one in place, unlike the other hooks; Stop or another call to FakeLevel
// replaces it.
std::function<int(LEVELINFO *)> fakeLevel;
std::function<int(int)> drawHook;
bool joystickPlugged = false;
std::string joystickName;

// A loop that never ends would otherwise hang the test run.
constexpr Uint32 kVirtualLimitMs = 3600u * 1000u;
Uint32 startedAt = 0;

void Advance(Uint32 ms) {
  clockMs += ms;
  // The unsigned difference stays right when the clock wraps: from 4294967000, a clock of 704
  // counts as 1000 ms.
  if (clockMs - startedAt > kVirtualLimitMs) {
    fprintf(stderr, "harness: an hour of virtual time has passed; the code under test hangs\n");
    abort();
  }
}

}  // namespace

extern "C" {
Uint32 __real_SDL_GetTicks(void);
int __real_SDL_PollEvent(SDL_Event *event);
void __real_SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_Quit(void);
int __real_Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks);
int __real_LEVELRun(LEVELINFO *level);
int __real_FORESTNext(FOREST *forest);
void __real_SDL_Delay(Uint32 ms);
int __real_SDL_WM_ToggleFullScreen(SDL_Surface *surface);
const char *__real_SDL_JoystickName(int index);
SDL_Joystick *__real_SDL_JoystickOpen(int index);

const char *__wrap_SDL_JoystickName(int index) {
  if (!joystickPlugged) return __real_SDL_JoystickName(index);
  return index == 0 ? joystickName.c_str() : nullptr;
}

// The plugged joystick is never looked into: any pointer but null will do.
SDL_Joystick *__wrap_SDL_JoystickOpen(int index) {
  if (!joystickPlugged) return __real_SDL_JoystickOpen(index);
  calls.push_back("SDL_JoystickOpen " + std::to_string(index));
  static char plugged;
  return index == 0 ? reinterpret_cast<SDL_Joystick *>(&plugged) : nullptr;
}

// Gives the time before the step: with the clock at 100 and a step of 1, this call returns 100 and
// the next 101.
Uint32 __wrap_SDL_GetTicks(void) {
  if (!virtualOn) return __real_SDL_GetTicks();
  Uint32 now = clockMs;
  Advance(tickStep);
  return now;
}

// Hands out one due event per call without moving the clock, so events due together arrive at the
// same time. A null event only asks whether one is waiting, so the entry stays queued. A poll in
// vain costs 1 ms, which brings a polling loop to the next scripted event.
int __wrap_SDL_PollEvent(SDL_Event *event) {
  if (!virtualOn) return __real_SDL_PollEvent(event);
  if (!script.empty() && script.front().at <= clockMs) {
    if (event) {
      *event = script.front().event;
      script.pop_front();
    }
    return 1;
  }
  Advance(1);
  return 0;
}

// A sleep moves the virtual clock on by the time slept.
void __wrap_SDL_Delay(Uint32 ms) {
  if (!virtualOn) return __real_SDL_Delay(ms);
  sleeps.push_back(ms);
  // Called before the clock moves, so Now() in the hook is still the time the sleep began.
  if (sleepHook) sleepHook(ms);
  Advance(ms);
}

int __wrap_SDL_WM_ToggleFullScreen(SDL_Surface *surface) {
  calls.push_back("SDL_WM_ToggleFullScreen");
  return __real_SDL_WM_ToggleFullScreen(surface);
}

void __wrap_SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  // Drawn and counted before the hook runs, so the hook sees the finished frame, and the first one
  // is number 1.
  __real_SDL_UpdateRect(screen, x, y, w, h);
  updates++;
  if (updateHook) updateHook(updates);
}

void __wrap_SDL_Quit(void) {
  calls.push_back("SDL_Quit");
  __real_SDL_Quit();
}

int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks) {
  // Recorded with the clock real or virtual; in virtual time nothing is played, and channel 0 is
  // reported whichever was asked for.
  sounds.push_back(chunk);
  if (virtualOn) return 0;
  return __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}

int __wrap_FORESTNext(FOREST *forest) {
  // The real stream steps even when a hook replaces the value, so its position goes on as usual.
  const int draw = __real_FORESTNext(forest);
  return drawHook ? drawHook(draw) : draw;
}

int __wrap_LEVELRun(LEVELINFO *level) {
  if (fakeLevel) return fakeLevel(level);
  return __real_LEVELRun(level);
}

int __real_chdir(const char *path);

// Recorded and skipped while the harness is on; otherwise (gtest's own death
// tests change directory) carried out.
int __wrap_chdir(const char *path) {
  if (!virtualOn) return __real_chdir(path);
  calls.push_back(std::string("chdir ") + path);
  errno = ENOENT;
  return -1;
}

// A real execl that succeeds would replace the test process, so this one fails in either mode, and
// the caller carries on past it. Only the path and the first argument are recorded.
int __wrap_execl(const char *path, const char *arg, ...) {
  std::string call = std::string("execl ") + path;
  if (arg) call += std::string(" ") + arg;
  calls.push_back(call);
  errno = ENOENT;
  return -1;
}
}

namespace harness {

void Start(Uint32 startMs) {
  virtualOn = true;
  clockMs = startMs;
  startedAt = startMs;
  tickStep = 1;
  script.clear();
  updateHook = nullptr;
  sleepHook = nullptr;
  drawHook = nullptr;
  updates = 0;
  sounds.clear();
  calls.clear();
  sleeps.clear();
  joystickPlugged = false;
}

// The recorded calls, sounds, sleeps and update count are kept, as is the clock, so a test can
// still read them afterwards.
void Stop() {
  virtualOn = false;
  script.clear();
  updateHook = nullptr;
  sleepHook = nullptr;
  fakeLevel = nullptr;
  drawHook = nullptr;
  joystickPlugged = false;
}

Uint32 Now() { return clockMs; }
// Moves the start of the hour's limit too, so a jump ahead does not count as time spent hanging.
void SetNow(Uint32 ms) { clockMs = startedAt = ms; }
void SetTickStep(Uint32 ms) { tickStep = ms; }

void Event(Uint32 atMs, const SDL_Event &event) {
  // Goes in behind entries due at the same time: adding 20 to 10, 20, 30 places it after the first
  // 20, so a press and release queued for one moment keep their order.
  auto it = script.begin();
  while (it != script.end() && it->at <= atMs) ++it;
  script.insert(it, Scripted{atMs, event});
}

SDL_Event ButtonEvent(int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event.jbutton.type = event.type;
  event.jbutton.which = 0;
  event.jbutton.button = static_cast<Uint8>(button);
  event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

SDL_Event HatEvent(int hat, int value) {
  SDL_Event event{};
  event.type = SDL_JOYHATMOTION;
  event.jhat.hat = static_cast<Uint8>(hat);
  event.jhat.value = static_cast<Uint8>(value);
  return event;
}

SDL_Event AxisEvent(int axis, int value) {
  SDL_Event event{};
  event.type = SDL_JOYAXISMOTION;
  event.jaxis.axis = static_cast<Uint8>(axis);
  event.jaxis.value = static_cast<Sint16>(value);
  return event;
}

void Button(Uint32 atMs, int button, bool down) { Event(atMs, ButtonEvent(button, down)); }

SDL_Event KeyEvent(SDLKey key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  return event;
}

void Key(Uint32 atMs, SDLKey key, bool down) { Event(atMs, KeyEvent(key, down)); }

// Due at once: the next poll with an event to fill returns it, unless others already due stand
// before it.
void Press(int button) { Button(clockMs, button, true); }
void Release(int button) { Button(clockMs, button, false); }

void PlugJoystick(const std::string &name) {
  joystickPlugged = true;
  joystickName = name;
}

void OnUpdate(std::function<void(int)> hook) { updateHook = std::move(hook); }
void OnSleep(std::function<void(Uint32)> hook) { sleepHook = std::move(hook); }
void FakeLevel(std::function<int(LEVELINFO *)> level) { fakeLevel = std::move(level); }
void OnDraw(std::function<int(int)> hook) { drawHook = std::move(hook); }
// Goes straight to the real function, so a fake level can call it without coming back to itself.
int RealLevel(LEVELINFO *level) { return __real_LEVELRun(level); }
int Updates() { return updates; }
const std::vector<Mix_Chunk *> &Sounds() { return sounds; }
const std::vector<std::string> &Calls() { return calls; }
const std::vector<Uint32> &Sleeps() { return sleeps; }

void Initialise(const std::vector<std::string> &args) {
  std::vector<std::string> store = args;
  store.insert(store.begin(), "thornwhirl");
  std::vector<char *> argv;
  // The pointers lead into store, so they are taken after its last change and hold only until this
  // function returns. The closing null is not counted: two arguments give an argc of 3.
  for (std::string &s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  GLOInitialise(static_cast<int>(store.size()), argv.data());
}

// sdl12-compat, which runs SDL 1.2 programs on SDL 2, reports a patch level of 50 or more.
bool SdlIsCompat() { return SDL_Linked_Version()->patch >= 50; }

Rgb Pixel(SDL_Surface *surface, int x, int y) {
  SDL_LockSurface(surface);
  // The pitch is the row length in bytes, padding included, so it is applied before the cast to
  // the pixel's size. Neither x nor y is checked against the surface.
  const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
  Uint32 value = 0;
  switch (surface->format->BytesPerPixel) {
    case 1: value = row[x]; break;
    case 2: value = reinterpret_cast<const Uint16 *>(row)[x]; break;
    // Put together with the low byte first: bytes 0x11, 0x22, 0x33 give 0x332211.
    case 3: value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
    default: value = reinterpret_cast<const Uint32 *>(row)[x]; break;
  }
  SDL_UnlockSurface(surface);
  Uint8 r, g, b;
  // At one byte per pixel the value is a palette index, which SDL looks up through the format.
  SDL_GetRGB(value, surface->format, &r, &g, &b);
  return Rgb{r, g, b};
}

}  // namespace harness
