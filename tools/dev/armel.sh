# ./dev armel: the soft-float ARMv5 build (the console's class of processor),
# every test under qemu-arm once in the release build, and the same byte
# comparisons with amd64 as ./dev arm.
[ -z "${dev_armel_sh:-}" ] || return 0
dev_armel_sh=1
# install_missing, configure, binfmt_on and binfmt_off; arm.sh's arm_compare.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/arm.sh"

# The security archive has no armel, so libc6:armel cannot be installed beside
# amd64's libc6 from there. Instead a private apt (its own lists, no dpkg
# database) fetches the armel runtime libraries and SDL's, gtest's and
# benchmark's -dev packages, and they are unpacked into a folder of their own
# that the linker and qemu-arm (-L, QEMU_LD_PREFIX) read.
armel_cache=${THORNWHIRL_CACHE:-/var/cache/thornwhirl}/armel
armel_root=$armel_cache/root
armel_runtime=(libsdl1.2debian libsdl-mixer1.2 libbenchmark1debian libstdc++6)
armel_dev=(libsdl1.2-dev libsdl-mixer1.2-dev libgtest-dev libgmock-dev libbenchmark-dev)

armel_apt() {  # armel_apt <apt-get|apt-cache> <arguments...>
  local tool=$1 state=$armel_cache/apt
  shift
  "$tool" -q -o Dir::State="$state" -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status" \
    -o Dir::Cache="$state" -o Dir::Cache::archives="$armel_cache/debs" \
    -o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts="$state/sources.list.d" \
    -o Dir::Etc::Preferences="$state/preferences" -o Dir::Etc::PreferencesParts="$state/preferences.d" \
    -o APT::Architecture=armel -o APT::Architectures::=armel -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# The packages and versions the root is made of: the runtime libraries'
# dependencies as apt would install them (but not the essential system apt
# adds to an empty machine), and the -dev packages alone, as ./dev arm takes
# SDL's armhf ones.
armel_wanted() {
  comm -12 <(armel_apt apt-get install -s --no-install-recommends "${armel_runtime[@]}" | awk '/^Inst/ { print $2 }' | sort -u) \
    <(armel_apt apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances "${armel_runtime[@]}" | grep -v '^[ <]' | sort -u)
  printf '%s\n' "${armel_dev[@]}"
}

armel_make_root() {
  local state=$armel_cache/apt
  $sudo mkdir -p "$armel_cache"
  $sudo chown "$(id -u):$(id -g)" "$armel_cache"
  mkdir -p "$state/lists/partial" "$state/sources.list.d" "$state/preferences.d" "$armel_cache/debs/partial"
  touch "$state/status"
  echo "deb [arch=armel signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$state/sources.list"
  # Lists a day old are refreshed; the root is rebuilt only when a version changed.
  [ -n "$(find "$state/lists" -maxdepth 1 -name '*Packages*' -mtime -1)" ] || armel_apt apt-get update >/dev/null
  # Nothing to resolve again while the lists are those the root was made from.
  local lists
  lists=$(ls "$state"/lists/*Packages* | head -1)
  [ -f "$armel_root/versions" ] && [ "$armel_root/versions" -nt "$lists" ] && return
  local names want name
  mapfile -t names < <(armel_wanted)
  mapfile -t want < <(armel_apt apt-cache show --no-all-versions "${names[@]}" |
    awk '/^Package: / { name = $2 } /^Version: / { print name "=" $2 }')
  [ -f "$armel_root/versions" ] && [ "$(cat "$armel_root/versions")" = "${want[*]}" ] && { touch "$armel_root/versions"; return; }
  echo "armel: unpacking ${#want[@]} packages into $armel_root"
  (cd "$armel_cache/debs" && armel_apt apt-get download "${want[@]}" >/dev/null)
  rm -rf "$armel_root"
  mkdir -p "$armel_root"
  local entry deb
  for entry in "${want[@]}"; do
    # apt-get download names the file with the epoch's colon escaped.
    name=${entry%%=*}
    deb=$armel_cache/debs/${name}_${entry#*=}_
    deb=${deb//:/%3a}
    [ -f "${deb}armel.deb" ] && deb=${deb}armel.deb || deb=${deb}all.deb
    dpkg -x "$deb" "$armel_root"
  done
  sed -i "s|^prefix=.*|prefix=$armel_root/usr|" "$armel_root"/usr/lib/arm-linux-gnueabi/pkgconfig/*.pc
  echo "${want[*]}" >"$armel_root/versions"
}

# One ./dev at a time makes the root; ./dev instructions needs it too.
armel_root_ready() {
  (
    exec 9>"/tmp/thornwhirl-armel.lock"
    flock 9
    armel_make_root
  )
}

# The native build, which arm_compare reads, and the armel one.
armel_configure() {
  install_missing "${packages[@]}" g++-arm-linux-gnueabi qemu-user qemu-user-binfmt
  armel_root_ready
  configure build -DCMAKE_BUILD_TYPE=Release
  # The emulated suite is several times slower: a fifth of the fixed fuzz
  # cases (the sanitizers run them all natively and on armhf).
  configure build-armel -DCMAKE_BUILD_TYPE=Release -DTHORNWHIRL_FUZZ_CASES=100 \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" -DTHORNWHIRL_ARMEL_ROOT="$armel_root"
}

# The armel programs' loader and libraries for qemu-arm, also when the kernel
# hands it a program that a test starts; only for the commands that run them.
armel_run() {  # armel_run <command...>
  QEMU_LD_PREFIX=$armel_root "$@"
}

armel() {
  armel_configure
  cmake --build build -j "$(nproc)"
  armel_run cmake --build build-armel -j "$(nproc)"

  trap binfmt_off EXIT
  binfmt_on arm || true
  echo "armel: every test under qemu-arm"
  armel_run ctest --test-dir build-armel --output-on-failure -j "$(nproc)"
  armel_run arm_compare build-armel/compare armel build-armel

  # 0 heap calls a frame here too (the benchmark counts them).
  local report frames
  report=$(cd build-armel && armel_run qemu-arm ./frame_bench --benchmark_min_time=0.01 2>&1)
  frames=$(grep '^HeaviestFrame' <<<"$report" || true)
  echo "$frames"
  [ -n "$frames" ] && ! grep -Evq ' mallocs/frame=0( |$)' <<<"$frames" || {
    echo "armel: the frame benchmark calls the heap (or did not run): $report" >&2
    exit 1
  }
}
