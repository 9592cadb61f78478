// The stand-in's built-in pad: QEMU has no gamepad, so this takes the
// emulated keyboard for itself and turns its keys into a pad made with
// uinput: the GO-Advance's (the RK3326 handheld classic ArkOS runs on), by
// its ids, name and button numbers, which the port manager's control.txt and
// controller database know. Keys sent over QMP thus reach the game only as
// pad buttons, through gptokeyb, as on a handheld.
//   pad <keyboard event device>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

// SDL numbers a pad's buttons in the order of their codes: BTN_TRIGGER and
// the fifteen after it are its buttons 0 to 15, which the database's
// GO-Advance line names (b1 A, b0 B, b2 X, b3 Y, b4 L1, b5 R1, b6 to b9 the
// d-pad, b10 SELECT, b15 START).
struct button { int key, number; };
static const struct button _pad_buttons[] = {
  {KEY_A, 1}, {KEY_B, 0}, {KEY_X, 2}, {KEY_Y, 3}, {KEY_L, 4}, {KEY_R, 5},
  {KEY_UP, 6}, {KEY_DOWN, 7}, {KEY_LEFT, 8}, {KEY_RIGHT, 9}, {KEY_E, 10}, {KEY_S, 15},
};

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
  for (int number = 0; number < 16; number++) ioctl(pad, UI_SET_KEYBIT, BTN_TRIGGER + number);
  _PadAxis(pad, ABS_X, -1800, 1800);
  _PadAxis(pad, ABS_Y, -1800, 1800);
  struct uinput_setup setup;
  memset(&setup, 0, sizeof setup);
  setup.id.bustype = BUS_HOST;
  setup.id.vendor = 0x484b;
  setup.id.product = 0x1000;
  setup.id.version = 0x0100;
  snprintf(setup.name, sizeof setup.name, "GO-Advance Gamepad");
  if (ioctl(pad, UI_DEV_SETUP, &setup) < 0 || ioctl(pad, UI_DEV_CREATE) < 0) {
    perror("pad: uinput");
    return 1;
  }
  printf("pad: made\n");
  fflush(stdout);

  struct input_event event;
  while (read(keyboard, &event, sizeof event) == sizeof event) {
    if (event.type != EV_KEY || event.value == 2) continue;  // no auto-repeat
    for (size_t i = 0; i < sizeof _pad_buttons / sizeof _pad_buttons[0]; i++)
      if (_pad_buttons[i].key == event.code) _PadEmit(pad, EV_KEY, BTN_TRIGGER + _pad_buttons[i].number, event.value);
    _PadEmit(pad, EV_SYN, SYN_REPORT, 0);
  }
  return 0;
}
