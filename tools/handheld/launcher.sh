#!/bin/bash
# Thornwhirl 3D on a Linux handheld: the port manager's launcher, shown by the
# firmware's frontend in its Ports list. Without the port manager (the folder
# copied over by hand) it starts the game by itself.

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
controlfolder=""
for folder in /opt/system/Tools/PortMaster /opt/tools/PortMaster "$XDG_DATA_HOME/PortMaster" /roms/ports/PortMaster; do
  if [ -d "$folder" ]; then
    controlfolder=$folder
    break
  fi
done

if [ -n "$controlfolder" ]; then
  # shellcheck disable=SC1091
  source "$controlfolder/control.txt"
  # shellcheck disable=SC1090
  [ -f "$controlfolder/mod_${CFW_NAME}.txt" ] && source "$controlfolder/mod_${CFW_NAME}.txt"
  get_controls
  GAMEDIR="/$directory/ports/thornwhirl"
else
  # By hand: the game folder beside this script, the machine's own architecture.
  GAMEDIR="$(cd "$(dirname "$0")" && pwd)/thornwhirl"
  case $(uname -m) in
    aarch64 | arm64) DEVICE_ARCH=aarch64 ;;
    *) DEVICE_ARCH=armhf ;;
  esac
fi

cd "$GAMEDIR" || exit 1
: >"$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1

# sdl12-compat loads the firmware's SDL2 when the game starts, and aborts
# with a dialog nobody sees if there is none: look for it first.
has_sdl2() {
  local triplet=aarch64-linux-gnu lib=lib64
  [ "$DEVICE_ARCH" = armhf ] && triplet=arm-linux-gnueabihf lib=lib32
  local dirs=() dir conf
  IFS=: read -r -a dirs <<<"${LD_LIBRARY_PATH:-}"
  for conf in /etc/ld.so.conf /etc/ld.so.conf.d/*.conf; do
    [ -f "$conf" ] || continue
    while read -r dir _; do
      case $dir in /*) dirs+=("$dir") ;; esac
    done <"$conf"
  done
  dirs+=("/lib/$triplet" "/usr/lib/$triplet" "/$lib" "/usr/$lib" /lib /usr/lib)
  for dir in "${dirs[@]}"; do
    [ -e "$dir/libSDL2-2.0.so.0" ] && return 0
  done
  return 1
}

export LD_LIBRARY_PATH="$GAMEDIR/libs.${DEVICE_ARCH}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export SDL_GAMECONTROLLERCONFIG="${sdl_controllerconfig:-}"
# gptokeyb turns the pad into the keys below; the game reading the pad too
# would see the firmware's button numbers as the console's.
export THORNWHIRL_JOYSTICK=off
# Rides are kept in the port's own folder.
export XDG_DATA_HOME="$GAMEDIR/conf"
mkdir -p "$XDG_DATA_HOME"

status=0
if ! has_sdl2; then
  echo "Thornwhirl 3D needs SDL2 (libSDL2-2.0.so.0), and this firmware has none for $DEVICE_ARCH."
  status=1
elif [ -n "$controlfolder" ]; then
  $GPTOKEYB "thornwhirl.${DEVICE_ARCH}" -c "$GAMEDIR/thornwhirl.gptk" &
  pm_platform_helper "$GAMEDIR/thornwhirl.${DEVICE_ARCH}"
  "./thornwhirl.${DEVICE_ARCH}" "$@"
  status=$?
else
  "./thornwhirl.${DEVICE_ARCH}" "$@"
  status=$?
fi

[ -n "$controlfolder" ] && pm_finish
exit $status
