#!/bin/bash
# The stand-in's frontend, started by its initramfs with the card (the host's
# folder) at /roms: brings the device up as a firmware would, installs the
# port from the zip as the port manager does, makes the pad, then starts the
# port's launcher as the Ports list does, once for each sound state the host
# asks for, and says each time when it came back.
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
# Each line with the seconds since power on, to show where a run spends them.
say() { echo "standin: [$(cut -d" " -f1 /proc/uptime)] $*"; }

# udev tells SDL which input devices are pads and keyboards, and of new ones.
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle --timeout=10

if [ -e /dev/snd/controlC0 ]; then
  amixer -q sset Master 100% unmute
  amixer -q sset PCM 100% unmute 2>/dev/null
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
# Each launch with its sound: ok; busy, another program holding the card as
# a firmware's own sound daemon may; absent, the card's driver let go of it,
# so that no sound device is left.
launch=0
for sound in $SOUND; do
  launch=$((launch + 1))
  holder=""
  case $sound in
    busy)
      aplay -q -D hw:0,0 -f S16_LE -r 48000 -c 2 </dev/zero &
      holder=$!
      sleep 1
      say "the card is $(sed -n 's/^state: //p' /proc/asound/card0/pcm0p/sub0/status), held by aplay" ;;
    absent)
      for card in /sys/bus/pci/drivers/snd_hda_intel/0000:*; do
        echo -n "${card##*/}" >/sys/bus/pci/drivers/snd_hda_intel/unbind
      done
      udevadm settle --timeout=10
      say "sound devices left: $(ls /dev/snd 2>/dev/null | tr '\n' ' ')" ;;
  esac
  say "starting the launcher ($sound sound)"
  bash "/roms/ports/Thornwhirl 3D.sh"
  say "launcher returned $?"
  [ -n "$holder" ] && kill "$holder" && wait "$holder"
  [ -f "$standin/messages.txt" ] && mv "$standin/messages.txt" "$standin/messages.$launch.txt"
  echo returned >"$standin/returned.$launch"
  sync
done
# No init system to ask: the kernel powers the machine off, and QEMU ends.
echo o >/proc/sysrq-trigger
sleep 10
