# ./dev package: the Debian package, checked by lintian and appstreamcli, then
# installed and removed as docs/packaging.md says.
[ -z "${dev_package_sh:-}" ] || return 0
dev_package_sh=1
# install_missing and configure.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Debian's hardening flags; the maintainer from Debian's own settings when set.
package_configure() {
  install_missing
  install_missing dpkg-dev lintian appstream xvfb
  local flags=(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  local maintainer=()
  [ -n "${DEBEMAIL:-}" ] &&
    maintainer=(-DTHORNWHIRL_MAINTAINER="${DEBFULLNAME:-${DEBEMAIL%@*}} <$DEBEMAIL>")
  configure build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTHORNWHIRL_GAMES_LAYOUT=ON \
    -DTHORNWHIRL_TESTS=OFF -DTHORNWHIRL_BENCHMARKS=OFF "${maintainer[@]}" \
    -DCMAKE_CXX_FLAGS="$(env "${flags[@]}" CPPFLAGS) $(env "${flags[@]}" CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(env "${flags[@]}" LDFLAGS)" -DCMAKE_STRIP="$PWD/cmake/debian-strip.sh"
}
package_build() {
  package_configure
  cmake --build build-package -j "$(nproc)"
  rm -f dist/thornwhirl_*.deb
  (cd build-package && cpack -G DEB -B "$PWD/../dist" >/dev/null)
  rm -rf dist/_CPack_Packages
}

# What a player installs: both launchers, the programs, the sounds, the menu
# entry, the software centres' entry, the icons, man pages and the docs.
package_contents() {  # package_contents <deb>
  local deb=$1 listing file
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
  for file in ./usr/games/thornwhirl ./usr/games/thornwhirl-replay \
    ./usr/lib/games/thornwhirl/{thornwhirl,thornwhirl-replay,soundcheck} \
    ./usr/share/games/thornwhirl/data/{laser,move,shot}.wav ./usr/share/applications/thornwhirl.desktop \
    ./usr/share/metainfo/org.example.thornwhirl.metainfo.xml \
    ./usr/share/man/man6/{thornwhirl,thornwhirl-replay}.6.gz \
    ./usr/share/doc/thornwhirl/{copyright,changelog.gz} \
    ./usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/thornwhirl.png; do
    grep -qxF "$file" <<<"$listing" || { echo "package: $file missing from $deb" >&2; return 1; }
  done
  # The changelog's version is the package's.
  local version
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    { echo "package: version $(dpkg-deb -f "$deb" Version), debian/changelog says $version" >&2; return 1; }
}

# Errors and warnings fail; the info tags left are explained in docs/packaging.md.
package_lint() {  # package_lint <deb>
  local deb=$1 root status=0
  lintian --fail-on error,warning --display-info "$deb"
  root=$(mktemp -d)
  dpkg-deb -x "$deb" "$root"
  appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml || status=$?
  rm -rf "$root"
  return $status
}

package() {
  package_build
  local deb
  deb=$(ls dist/thornwhirl_*.deb)
  package_contents "$deb"
  package_lint "$deb"
  bash tests/package_test.sh "$deb"
  echo "$deb"
}
