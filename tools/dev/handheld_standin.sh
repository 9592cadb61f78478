# One run of the whole emulated handheld for ./dev handheld: a card made
# as the port manager leaves it (its real scripts, gptokeyb built from its
# pinned source), the zip to install, QEMU started with a screen of the given
# size, a sound card captured to a WAV and a keyboard the guest turns into a
# pad; tools/handheld/standin/drive.py then plays and checks.
[ -z "${dev_handheld_standin_sh:-}" ] || return 0
dev_handheld_standin_sh=1
# handheld_cache, handheld_tools.
source "$(dirname "${BASH_SOURCE[0]}")/handheld_common.sh"

handheld_portmaster=portmaster-scripts-aa5e541
handheld_gptokeyb=gptokeyb-5b1284e

# The port is launched once for each of LAUNCHES, a comma-separated list of
# play (the sound working, every check), busy (another program holding the
# sound card) and absent (no sound device): the sound fallback's checks.
# handheld_standin_run <suite> <debian architecture> <WxH> <launches> <zip> <build folder> <pictures' label>
handheld_standin_run() {
  local suite=$1 debarch=$2 size=$3 case=$4 zip=$5 out=$6 label=$7 arch=aarch64
  [ "$debarch" = armhf ] && arch=armhf
  local run=$out/standin/$suite-$arch-$size-${case//,/+}
  local card=$run/card shots=$out/standin/shots
  rm -rf "$run"
  mkdir -p "$card/ports/PortMaster" "$card/standin" "$shots"

  # The port manager as installed on a card: its own scripts, our stand-in
  # for its dialog program, gptokeyb.
  tar -xzf "$handheld_cache/sources/$handheld_portmaster.tar.gz" -C "$card/ports/PortMaster" --strip-components=2 \
    "$handheld_portmaster/PortMaster/control.txt" "$handheld_portmaster/PortMaster/funcs.txt" \
    "$handheld_portmaster/PortMaster/device_info.txt" "$handheld_portmaster/PortMaster/gamecontrollerdb.txt"
  cp "$handheld_tools/standin/PortMasterDialog.txt" "$card/ports/PortMaster/"
  echo standin >"$card/ports/PortMaster/version"
  install -m 755 "$out/standin-tools/gptokeyb.$arch" "$card/ports/PortMaster/gptokeyb"

  cp "$zip" "$card/standin/thornwhirl.zip"
  cp "$handheld_tools/standin/frontend.sh" "$card/standin/"
  install -m 755 "$out/standin-tools/pad.$arch" "$card/standin/"
  local states=${case//play/ok}
  printf "ARCH=%s\nSOUND='%s'\n" "$arch" "${states//,/ }" >"$card/standin/case"
  # What only the emulator's GPU needs (see docs/handheld.md), not the launcher.
  if [ "$suite" = bullseye ]; then
    printf 'SDL_VIDEODRIVER=KMSDRM_LEGACY\nSDL_VIDEO_GL_DRIVER=libGLESv2.so.2\nSDL_RENDER_DRIVER=opengles2\n'
  else
    printf 'SDL_RENDER_DRIVER=opengles2\n'
  fi >"$card/standin/env"

  local sound=(-audiodev "wav,id=snd,path=$run/sound.wav" -device intel-hda -device hda-output,audiodev=snd)
  local qemu=(qemu-system-aarch64 -M virt -cpu cortex-a53 -smp 1 -m 1024 -nic none -display none -no-reboot
    -serial stdio -kernel "$handheld_cache/kernel/vmlinuz" -initrd "$handheld_cache/kernel/initrd.gz"
    -append "console=ttyAMA0 panic=-1 quiet"
    -drive "file=$handheld_cache/device-$suite-$debarch.ext4,format=raw,if=none,id=disk,snapshot=on"
    -device virtio-blk-pci,drive=disk
    -device "virtio-gpu-pci,xres=${size%x*},yres=${size#*x}" -device virtio-keyboard-pci
    -virtfs "local,path=$card,mount_tag=card,security_model=none"
    "${sound[@]}" -qmp "unix:$run/qmp,server=on,wait=off")
  /usr/bin/python3 "$handheld_tools/standin/drive.py" "$case" "$size" "$label" "$run" "$shots" "$PWD" \
    -- "${qemu[@]}" || {
    echo "handheld: $suite $arch $size $case: the console said:" >&2
    tail -30 "$run/console.txt" >&2
    echo "handheld: and the port's log.txt:" >&2
    tail -30 "$card/ports/thornwhirl/log.txt" >&2 || true
    return 1
  }
}
