#!/bin/bash
# Thornwhirl 3D: the port manager's launcher, as its template has it.

XDG_DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}

if [ -d "/opt/system/Tools/PortMaster/" ]; then
  controlfolder="/opt/system/Tools/PortMaster"
elif [ -d "/opt/tools/PortMaster/" ]; then
  controlfolder="/opt/tools/PortMaster"
elif [ -d "$XDG_DATA_HOME/PortMaster/" ]; then
  controlfolder="$XDG_DATA_HOME/PortMaster"
else
  controlfolder="/roms/ports/PortMaster"
fi

# shellcheck disable=SC1091
source "$controlfolder/control.txt"
# shellcheck disable=SC1090
[ -f "${controlfolder}/mod_${CFW_NAME}.txt" ] && source "${controlfolder}/mod_${CFW_NAME}.txt"
get_controls

GAMEDIR="/$directory/ports/thornwhirl"
cd "$GAMEDIR" || exit 1
: >"$GAMEDIR/log.txt" && exec > >(tee "$GAMEDIR/log.txt") 2>&1

export LD_LIBRARY_PATH="$GAMEDIR/libs.${DEVICE_ARCH}:$LD_LIBRARY_PATH"
export SDL_GAMECONTROLLERCONFIG="$sdl_controllerconfig"
# Rides are kept in the port's own folder.
export XDG_DATA_HOME="$GAMEDIR/conf"
# gptokeyb turns the pad into keys: the game opens no joystick of its own.
export THORNWHIRL_JOYSTICK=off
# The 320 x 240 picture scaled without blur onto any screen, 4:3 and centred.
export SDL12COMPAT_SCALE_METHOD=nearest

# Unzipped on a FAT card, the programs have lost their run bit.
chmod +x "$GAMEDIR/thornwhirl.${DEVICE_ARCH}" "$GAMEDIR/soundcheck.${DEVICE_ARCH}"

# A busy or missing sound device would stop the game: play silently instead.
# SDL's reason goes on the screen, ALSA's own lines only into the log.
if ! reason=$("$GAMEDIR/soundcheck.${DEVICE_ARCH}"); then
  pm_message "No sound device could be opened (${reason:-no reason given}): playing without sound."
  export SDL_AUDIODRIVER=dummy
fi

$GPTOKEYB "thornwhirl.${DEVICE_ARCH}" -c "$GAMEDIR/thornwhirl.gptk" &
pm_platform_helper "$GAMEDIR/thornwhirl.${DEVICE_ARCH}"
"./thornwhirl.${DEVICE_ARCH}"

pm_finish
