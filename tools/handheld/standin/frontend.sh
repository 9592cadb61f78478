#!/bin/bash
# The stand-in's frontend, started by its initramfs with the card (the host's
# folder) at /roms: brings the device up as a firmware would, installs the
# port from the zip as the port manager does, makes the pad, then starts the
# port's launcher as the Ports list does and says when it came back.
# /roms/standin/case holds the run's settings (written by the host).
exec >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /dev/shm
ln -sf /proc/self/fd /dev/fd
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=linux
mkdir -p /root
standin=/roms/standin
# shellcheck disable=SC1091
source "$standin/case"
say() { echo "standin: $*"; }

# udev tells SDL which input devices are pads and keyboards, and of new ones.
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle --timeout=10

if [ -e /dev/snd/controlC0 ]; then
  amixer -q sset Master 100% unmute
  amixer -q sset PCM 100% unmute 2>/dev/null
  if [ "$SOUND" = busy ]; then
    # Another program holds the card, as a firmware's own sound daemon may.
    aplay -q -D hw:0,0 -f S16_LE -r 48000 -c 2 </dev/zero &
    sleep 1
  fi
fi

# As the port manager installs a port: unzipped into ports/, the modes lost
# (FAT cards keep none).
unzip -q -o "$standin/thornwhirl.zip" -d /roms/ports
find /roms/ports/thornwhirl "/roms/ports/Thornwhirl 3D.sh" -type f -exec chmod 644 {} +
say "installed: $(cd /roms/ports && ls -d "Thornwhirl 3D.sh" thornwhirl | tr '\n' ' ')"

keyboard=""
for name in /sys/class/input/event*/device/name; do
  grep -q 'Virtio Keyboard' "$name" && keyboard=/dev/input/$(basename "$(dirname "$(dirname "$name")")")
done
"$standin/pad.$ARCH" "$keyboard" &
udevadm settle --timeout=10
sleep 1
# Where the GO-Advance's kernel puts its pad: control.txt knows the device
# by it, and gives the game its line of the controller database.
for name in /sys/class/input/event*/device/name; do
  grep -q 'GO-Advance Gamepad' "$name" && pad=/dev/input/$(basename "$(dirname "$(dirname "$name")")")
done
mkdir -p /dev/input/by-path
ln -sf "$pad" /dev/input/by-path/platform-odroidgo2-joypad-event-joystick
say "pad $pad made from $keyboard"

# The emulator's own display settings, not the device's (docs/handheld.md).
set -a
# shellcheck disable=SC1091
source "$standin/env"
set +a
say "starting the launcher"
bash "/roms/ports/Thornwhirl 3D.sh"
say "launcher returned $?"
echo returned >"$standin/returned"
sync
# No init system to ask: the kernel powers the machine off, and QEMU ends.
echo o >/proc/sysrq-trigger
sleep 10
