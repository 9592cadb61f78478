# The pieces of a whole emulated handheld for ./dev handheld: the device
# roots (a firmware's userland), the kernel and its modules, the small
# initramfs and the disk image. Each is kept in the cache with a stamp of its
# inputs and made again only when they change.
[ -z "${dev_handheld_device_sh:-}" ] || return 0
dev_handheld_device_sh=1
# handheld_cache, handheld_mirror, handheld_emulator_into (and common.sh's cache_fresh, cache_seal).
source "$(dirname "${BASH_SOURCE[0]}")/handheld_common.sh"

# What a firmware gives a port: SDL2 with KMS/DRM and ALSA, Mesa's GLES, udev
# for the input devices; and what the stand-in's own scripts use (amixer,
# unzip, pkill for the port manager's pm_finish).
handheld_device_packages=(libsdl2-2.0-0 libgles2 libegl1 libegl-mesa0 libgl1-mesa-dri libgbm1
                          libevdev2 udev alsa-utils unzip procps)

# A device root: debootstrap's first stage and every package unpacked, no
# install script run (they would take minutes under emulation and add
# nothing a program reads). ALSA's dmix wants the audio group.
handheld_device_root() {  # handheld_device_root <suite> <debian architecture>
  local suite=$1 arch=$2
  local root=$handheld_cache/device-$suite-$arch
  local inputs="$suite $arch minbase ${handheld_device_packages[*]} unpacked v$handheld_version"
  cache_fresh "$root" "$inputs" && return
  handheld_reachable
  echo "handheld: making the $suite $arch device root in $root"
  rm -rf "$root.new"
  debootstrap --foreign --variant=minbase --arch="$arch" --include="$(IFS=,; echo "${handheld_device_packages[*]}")" \
    "$suite" "$root.new" "$handheld_mirror" >"$root.log" 2>&1 || {
    tail -20 "$root.log" >&2
    return 1
  }
  local deb
  for deb in "$root.new"/var/cache/apt/archives/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -C "$root.new" --keep-directory-symlink -xf -
  done
  rm -rf "$root.new/debootstrap" "$root.new"/var/cache/apt/archives/*.deb
  cp "$root.new/usr/share/base-passwd/passwd.master" "$root.new/etc/passwd"
  cp "$root.new/usr/share/base-passwd/group.master" "$root.new/etc/group"
  [ -L "$root.new/proc" ] && rm "$root.new/proc"
  mkdir -p "$root.new/proc" "$root.new/sys" "$root.new/dev" "$root.new/roms" "$root.new/run" "$root.new/tmp"
  handheld_emulator_into "$root.new"
  chroot "$root.new" /sbin/ldconfig
  cache_seal "$root" "$inputs"
}

# Debian's arm64 kernel and a static busybox, from the build root's apt
# (bullseye, arm64 added). Only the modules the stand-in loads are kept.
handheld_modules=(virtio_pci virtio_blk crc32c_generic ext4 9p 9pnet_virtio virtio_gpu snd_hda_intel snd_hda_codec_generic
                  virtio_input evdev uinput)
handheld_kernel() {
  local dir=$handheld_cache/kernel root=$handheld_cache/build-root
  local inputs="linux-image-arm64 busybox-static $handheld_suite ${handheld_modules[*]} v$handheld_version"
  cache_fresh "$dir" "$inputs" && return
  echo "handheld: fetching the arm64 kernel and busybox"
  rm -rf "$dir.new" "$root/tmp/kernel"
  mkdir -p "$dir.new" "$root/tmp/kernel"
  chroot "$root" sh -ec '
    cd /tmp/kernel
    image=$(apt-cache depends linux-image-arm64:arm64 | sed -n "s/.*Depends: \(linux-image-[0-9].*\)/\1/p" | head -1)
    apt-get download -q "${image%:arm64}:arm64" busybox-static:arm64' >>"$dir.new.log" 2>&1 || {
    tail -20 "$dir.new.log" >&2
    return 1
  }
  mkdir -p "$dir.new/unpacked"
  local deb
  for deb in "$root"/tmp/kernel/*.deb; do dpkg-deb -x "$deb" "$dir.new/unpacked"; done
  rm -rf "$root/tmp/kernel" "$dir.new.log"
  local version
  version=$(ls "$dir.new/unpacked/lib/modules")
  cp "$dir.new/unpacked/boot/vmlinuz-$version" "$dir.new/vmlinuz"
  # The initramfs: busybox, the modules wanted and those they need.
  local initrd=$dir.new/initrd modules=$dir.new/unpacked/lib/modules/$version
  mkdir -p "$initrd/bin" "$initrd/sbin" "$initrd/lib/modules/$version" "$initrd/dev" "$initrd/proc" "$initrd/sys" "$initrd/root"
  cp "$dir.new/unpacked/bin/busybox" "$initrd/bin/"
  depmod -b "$dir.new/unpacked" "$version"
  local module path
  for module in "${handheld_modules[@]}"; do
    modprobe -d "$dir.new/unpacked" -S "$version" --show-depends "$module" | sed -n 's/^insmod \([^ ]*\).*/\1/p'
  done | awk '!seen[$0]++' | while read -r path; do
    mkdir -p "$initrd/lib/modules/$version/$(dirname "${path#*/lib/modules/"$version"/}")"
    cp "$path" "$initrd/lib/modules/$version/${path#*/lib/modules/"$version"/}"
  done
  cp "$modules"/modules.order "$modules"/modules.builtin "$modules"/modules.builtin.modinfo "$initrd/lib/modules/$version/"
  depmod -b "$initrd" "$version"
  cp "$handheld_tools/standin/init" "$initrd/init"
  chmod 755 "$initrd/init"
  (cd "$initrd" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1) >"$dir.new/initrd.gz"
  rm -rf "$dir.new/unpacked" "$initrd"
  cache_seal "$dir" "$inputs"
}

# The root as an ext4 disk, booted with snapshot=on so every run starts alike.
handheld_image() {  # handheld_image <suite> <debian architecture>
  local root=$handheld_cache/device-$1-$2 image=$handheld_cache/device-$1-$2.ext4
  local inputs
  inputs="$(cat "$root/.stamp")"
  [ -f "$image" ] && [ "$(cat "$image.stamp" 2>/dev/null)" = "$inputs" ] && return
  rm -f "$image" "$image.stamp"
  truncate -s 1200M "$image.new"
  mkfs.ext4 -q -F -d "$root" "$image.new"
  mv "$image.new" "$image"
  echo "$inputs" >"$image.stamp"
}
