// The stand-in's built-in pad: QEMU has no gamepad, so this takes the
// emulated keyboard for itself and turns its keys into a pad made with
// uinput, shaped like the Xbox 360 pad the port manager's controller
// database knows. Keys sent over QMP thus reach the game only as pad
// buttons, through gptokeyb, as on a handheld.
//   pad <keyboard event device>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

struct button { int key, code; };

// a, b, x, y, l, r, s (START), e (SELECT) and the arrows (the d-pad).
static const struct button _pad_buttons[] = {
  {KEY_A, BTN_A}, {KEY_B, BTN_B}, {KEY_X, BTN_X}, {KEY_Y, BTN_Y},
  {KEY_L, BTN_TL}, {KEY_R, BTN_TR}, {KEY_E, BTN_SELECT}, {KEY_S, BTN_START},
};
// The pad's buttons in the order the kernel's xpad driver offers them, so
// SDL numbers them as the database's mapping says.
static const int _pad_codes[] = {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START,
                                 BTN_MODE, BTN_THUMBL, BTN_THUMBR};

static void _PadEmit(int pad, int type, int code, int value) {
  struct input_event event;
  memset(&event, 0, sizeof event);
  event.type = type;
  event.code = code;
  event.value = value;
  if (write(pad, &event, sizeof event) != sizeof event) perror("pad: write");
}

static void _PadAxis(int pad, int code, int minimum, int maximum) {
  struct uinput_abs_setup axis;
  memset(&axis, 0, sizeof axis);
  axis.code = code;
  axis.absinfo.minimum = minimum;
  axis.absinfo.maximum = maximum;
  ioctl(pad, UI_SET_ABSBIT, code);
  ioctl(pad, UI_ABS_SETUP, &axis);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pad <keyboard event device>\n");
    return 2;
  }
  const int keyboard = open(argv[1], O_RDONLY);
  const int pad = open("/dev/uinput", O_WRONLY);
  if (keyboard < 0 || pad < 0 || ioctl(keyboard, EVIOCGRAB, 1) < 0) {
    perror("pad");
    return 1;
  }
  ioctl(pad, UI_SET_EVBIT, EV_KEY);
  ioctl(pad, UI_SET_EVBIT, EV_ABS);
  for (size_t i = 0; i < sizeof _pad_codes / sizeof _pad_codes[0]; i++) ioctl(pad, UI_SET_KEYBIT, _pad_codes[i]);
  _PadAxis(pad, ABS_X, -32768, 32767);
  _PadAxis(pad, ABS_Y, -32768, 32767);
  _PadAxis(pad, ABS_Z, 0, 255);
  _PadAxis(pad, ABS_RX, -32768, 32767);
  _PadAxis(pad, ABS_RY, -32768, 32767);
  _PadAxis(pad, ABS_RZ, 0, 255);
  _PadAxis(pad, ABS_HAT0X, -1, 1);
  _PadAxis(pad, ABS_HAT0Y, -1, 1);
  struct uinput_setup setup;
  memset(&setup, 0, sizeof setup);
  setup.id.bustype = BUS_USB;
  setup.id.vendor = 0x045e;
  setup.id.product = 0x028e;
  setup.id.version = 0x0114;
  snprintf(setup.name, sizeof setup.name, "Microsoft X-Box 360 pad");
  if (ioctl(pad, UI_DEV_SETUP, &setup) < 0 || ioctl(pad, UI_DEV_CREATE) < 0) {
    perror("pad: uinput");
    return 1;
  }
  printf("pad: made\n");
  fflush(stdout);

  struct input_event event;
  while (read(keyboard, &event, sizeof event) == sizeof event) {
    if (event.type != EV_KEY || event.value == 2) continue;  // no auto-repeat
    const int down = event.value;
    switch (event.code) {
      case KEY_LEFT: _PadEmit(pad, EV_ABS, ABS_HAT0X, down ? -1 : 0); break;
      case KEY_RIGHT: _PadEmit(pad, EV_ABS, ABS_HAT0X, down ? 1 : 0); break;
      case KEY_UP: _PadEmit(pad, EV_ABS, ABS_HAT0Y, down ? -1 : 0); break;
      case KEY_DOWN: _PadEmit(pad, EV_ABS, ABS_HAT0Y, down ? 1 : 0); break;
      default:
        for (size_t i = 0; i < sizeof _pad_buttons / sizeof _pad_buttons[0]; i++)
          if (_pad_buttons[i].key == event.code) _PadEmit(pad, EV_KEY, _pad_buttons[i].code, down);
        break;
    }
    _PadEmit(pad, EV_SYN, SYN_REPORT, 0);
  }
  return 0;
}
