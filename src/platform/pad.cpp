// The desktop's gamepad (joystick 0) read as the console's buttons: in the
// usual Linux layout, or as an SDL game-controller mapping for its name says.
// Only the console's own pad reports the console's numbering itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "platform.h"

namespace {

struct Meaning {
  const char *control;
  int button;
};

constexpr Meaning kMeaning[] = {
#define PAD(control, button) {control, PLAT_BUTTON_##button},
#include "padmeaning.inc"
#undef PAD
};
constexpr int kControls = sizeof kMeaning / sizeof kMeaning[0];

// Where a control is on the joystick. An axis holds a control past half its
// travel: for a stick's half or a half axis ("+a2"), half way from the
// middle; for a whole axis standing for a button (a trigger), past the middle.
struct Source {
  char kind;  // 0 nothing, 'b' button, 'h' hat, 'a' axis
  int index;
  int hatMask;
  int half;  // -1, +1: the axis's half; 0 the whole axis
  bool invert;
};

// The usual Linux layout (xpad and most USB pads).
constexpr char kLinuxLayout[] =
    "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,guide:b8,"
    "leftstick:b9,rightstick:b10,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"
    "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5";

enum { kButtons = 64, kHats = 8, kAxes = 16, kHalf = 16384 };

}  // namespace

// The console's own pad numbers its buttons as the game does; the build for
// the console says so (THORNWHIRL_CONSOLE_PAD).
static constexpr bool _PLATConsolePad = THORNWHIRL_CONSOLE_PAD;

static struct {
  bool mapped;  // an open pad whose events are turned into console buttons
  Source source[kControls];
  bool button[kButtons];
  int hat[kHats];
  int axis[kAxes];
  Uint32 held;     // console buttons the pad holds
  Uint32 changed;  // ... and those not handed to the game yet
} _PLATPad;

static int _PLATStickHalf(const char *control) {
  return control[0] == '-' ? -1 : control[0] == '+' ? 1 : 0;
}

// The meaning entries a mapping's key places: "leftx" both halves of the
// stick, "-leftx" one; none for controls the game has no use for.
static bool _PLATKeyPlaces(int control, const char *key, size_t keyLength) {
  const char *name = kMeaning[control].control;
  if (strlen(name) == keyLength && memcmp(key, name, keyLength) == 0) return true;
  if (_PLATStickHalf(name) == 0) return false;
  return strlen(name + 1) == keyLength && memcmp(key, name + 1, keyLength) == 0;
}

// A source as SDL writes it: "b3", "h0.4", "a1", "+a2", "-a2", "a1~".
static bool _PLATParseSource(const char *value, Source *source) {
  const char *at = value;
  if (*at == '+' || *at == '-') source->half = *at++ == '+' ? 1 : -1;
  source->kind = *at++;
  if (*at < '0' || *at > '9') return false;
  char *end;
  source->index = static_cast<int>(strtol(at, &end, 10));
  switch (source->kind) {
    case 'b':
      return source->half == 0 && *end == '\0' && source->index < kButtons;
    case 'h':
      if (source->half != 0 || *end != '.' || end[1] < '0' || end[1] > '9' || source->index >= kHats) return false;
      source->hatMask = static_cast<int>(strtol(end + 1, &end, 10));
      return *end == '\0' && source->hatMask > 0 && source->hatMask <= 15;
    case 'a':
      source->invert = *end == '~';
      if (source->invert) end++;
      return *end == '\0' && source->index < kAxes;
    default:
      return false;
  }
}

// One "key:value" entry; false when it is not one. Keys the game has no use
// for (guide, rightx, platform, ...) are left alone.
static bool _PLATMapEntry(const char *entry, size_t length, Source *sources) {
  const char *colon = static_cast<const char *>(memchr(entry, ':', length));
  if (colon == nullptr || colon == entry || colon == entry + length - 1) return false;
  const size_t keyLength = static_cast<size_t>(colon - entry);
  bool used = false;
  for (int i = 0; i < kControls; i++) used = used || _PLATKeyPlaces(i, entry, keyLength);
  if (!used) return true;

  char value[32];
  const size_t valueLength = length - keyLength - 1;
  if (valueLength >= sizeof value) return false;
  memcpy(value, colon + 1, valueLength);
  value[valueLength] = '\0';
  Source source{};
  if (!_PLATParseSource(value, &source)) return false;
  for (int i = 0; i < kControls; i++)
    if (_PLATKeyPlaces(i, entry, keyLength)) sources[i] = source;
  return true;
}

// The mappings of a line after its GUID and name; false, and nothing mapped,
// when any entry is not understood.
static bool _PLATMapLine(const char *mappings, size_t length, Source *sources) {
  Source parsed[kControls] = {};
  const char *end = mappings + length;
  for (const char *at = mappings; at < end;) {
    const char *comma = static_cast<const char *>(memchr(at, ',', static_cast<size_t>(end - at)));
    if (comma == nullptr) comma = end;
    if (comma > at && !_PLATMapEntry(at, static_cast<size_t>(comma - at), parsed)) return false;
    at = comma + 1;
  }
  memcpy(sources, parsed, sizeof parsed);
  return true;
}

// Looks for name among the lines of config (SDL_GAMECONTROLLERCONFIG's
// format: "GUID,name,a:b0,dpup:h0.1,leftx:a0,...", one a line); the last good
// line for it wins. Lines that are not understood are counted and left out.
static bool _PLATFindMapping(const char *config, const char *name, Source *sources, int *badLines) {
  bool found = false;
  const size_t nameLength = strlen(name);
  while (*config != '\0') {
    const char *lineEnd = strchr(config, '\n');
    if (lineEnd == nullptr) lineEnd = config + strlen(config);
    const char *end = lineEnd;
    while (end > config && (end[-1] == '\r' || end[-1] == ' ')) end--;
    const char *line = config;
    config = *lineEnd ? lineEnd + 1 : lineEnd;
    if (end == line || *line == '#') continue;

    const size_t length = static_cast<size_t>(end - line);
    const char *guidEnd = static_cast<const char *>(memchr(line, ',', length));
    const char *nameStart = guidEnd ? guidEnd + 1 : nullptr;
    const char *nameEnd =
        nameStart ? static_cast<const char *>(memchr(nameStart, ',', static_cast<size_t>(end - nameStart))) : nullptr;
    Source lineSources[kControls];
    if (guidEnd == line || nameEnd == nullptr || nameEnd == nameStart ||
        !_PLATMapLine(nameEnd + 1, static_cast<size_t>(end - nameEnd - 1), lineSources)) {
      ++*badLines;
      continue;
    }
    if (static_cast<size_t>(nameEnd - nameStart) == nameLength && memcmp(nameStart, name, nameLength) == 0) {
      memcpy(sources, lineSources, sizeof lineSources);
      found = true;
    }
  }
  return found;
}

void PLATOpenJoystick(void) {
  memset(&_PLATPad, 0, sizeof _PLATPad);
  const char *wanted = getenv("THORNWHIRL_JOYSTICK");
  // A launcher whose firmware turns the pad into keys asks for no joystick.
  if (wanted != nullptr && strcmp(wanted, "off") == 0) return;
  if (SDL_JoystickOpen(0) == nullptr) return;  // none plugged in
  if (_PLATConsolePad) return;

  _PLATPad.mapped = true;
  _PLATMapLine(kLinuxLayout, sizeof kLinuxLayout - 1, _PLATPad.source);
  const char *config = getenv("SDL_GAMECONTROLLERCONFIG");
  const char *name = SDL_JoystickName(0);
  if (config == nullptr) return;
  int badLines = 0;
  _PLATFindMapping(config, name ? name : "", _PLATPad.source, &badLines);
  if (badLines > 0)
    fprintf(stderr, "Thornwhirl 3D: %d line%s of SDL_GAMECONTROLLERCONFIG not understood, left out\n", badLines,
            badLines == 1 ? "" : "s");
}

static bool _PLATHolds(const Source &source, int half) {
  switch (source.kind) {
    case 'b': return _PLATPad.button[source.index];
    case 'h': return (_PLATPad.hat[source.index] & source.hatMask) != 0;
    case 'a': {
      int value = _PLATPad.axis[source.index];
      if (source.invert) value = -value - 1;
      if (source.half != 0) return value * source.half > kHalf;
      if (half != 0) return value * half > kHalf;
      return value > 0;
    }
    default: return false;
  }
}

bool _PLATPadTake(const SDL_Event *event) {
  if (!_PLATPad.mapped) return false;
  switch (event->type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (event->jbutton.button < kButtons) _PLATPad.button[event->jbutton.button] = event->type == SDL_JOYBUTTONDOWN;
      break;
    case SDL_JOYHATMOTION:
      if (event->jhat.hat < kHats) _PLATPad.hat[event->jhat.hat] = event->jhat.value;
      break;
    case SDL_JOYAXISMOTION:
      if (event->jaxis.axis < kAxes) _PLATPad.axis[event->jaxis.axis] = event->jaxis.value;
      break;
    case SDL_JOYBALLMOTION:
      return true;
    default:
      return false;
  }
  Uint32 held = 0;
  for (int i = 0; i < kControls; i++)
    if (_PLATHolds(_PLATPad.source[i], _PLATStickHalf(kMeaning[i].control))) held |= 1u << kMeaning[i].button;
  _PLATPad.changed |= held ^ _PLATPad.held;
  _PLATPad.held = held;
  return true;
}

int _PLATPadNext(SDL_Event *event) {
  if (_PLATPad.changed == 0) return 0;
  int button = 0;
  while (!(_PLATPad.changed & 1u << button)) button++;
  _PLATPad.changed &= ~(1u << button);
  _PLATButtonEvent(event, button, (_PLATPad.held & 1u << button) != 0);
  return 1;
}
