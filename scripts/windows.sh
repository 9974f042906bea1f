#!/usr/bin/env bash
# Builds Orvane for 64-bit Windows on this Debian machine, from Debian's packages only:
#   1. installs what is missing (mingw-w64, Wine, NSIS, ...);
#   2. builds Qt for Windows from Debian's own source packages of the Qt the host has, once,
#      into a cache folder outside the clone (keyed on the source version, the options and the
#      compiler) and reuses it afterwards;
#   3. cross-builds orvane.exe, orvane-cli.exe and the Windows core tests into build-windows/;
#   4. makes build-windows/dist/Orvane/ (the programs with the Qt DLLs and plugins they need),
#      its zip, and an NSIS installer (per user, no administrator rights).
# ORVANE_WIN_JOBS sets the build's parallel jobs (2 by default, the size of the smallest
# machine the project runs on). --no-package stops after the programs are built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${ORVANE_WIN_JOBS:-2}
build=${ORVANE_WIN_BUILD:-$root/build-windows}
package=1
[ "${1:-}" = --no-package ] && package=0

log() { printf '[windows] %s\n' "$*" >&2; }

# --- 1. Packages --------------------------------------------------------------------------
# g++-mingw-w64-x86-64-posix: the cross compiler (posix threads, for std::thread and Qt);
# wine64: runs the programs and tests; nsis: the installer; dpkg-dev: dpkg-source unpacks
# Qt's source packages; ninja-build: Qt's build; zip; xvfb: the window under Wine in tests.
# icoutils: the program's .ico from its PNGs.
packages=(g++-mingw-w64-x86-64-posix wine64 wine nsis dpkg-dev ninja-build zip xvfb xauth icoutils
          cmake libcli11-dev libtomlplusplus-dev qt6-base-dev qt6-serialport-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -ne 0 ] && as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- 2. Qt for Windows ----------------------------------------------------------------------
# The Windows Qt is the version of the host's, so the host's moc, rcc and uic serve it.
qt_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
serialport_version=$(dpkg-query -W -f='${source:Version}' qt6-serialport-dev)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
# Debian's tarball leaves out wintab, so no tablet events; 6.4's Windows platform plugin does
# not build without OpenGL. What the programs do not use stays out.
qt_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
            -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
            -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
            -DFEATURE_tabletevent=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop)
compiler_id=$(x86_64-w64-mingw32-g++-posix --version | head -n1)
key=$(printf '%s\n' "$qt_version" "$serialport_version" "${qt_options[@]}" "$compiler_id" \
        "$(sha256sum < "$toolchain")" | sha256sum | cut -c1-12)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/orvane
qt_prefix=$cache_root/qt-win-${qt_version%%[-+]*}-$key

# A private apt configuration: the machine's own sources with their deb-src twins, and its
# own lists and cache, so the source packages come through apt without touching the system's.
fetch_sources() {
  local dir=$1 apt=$1/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/preferences.d"
  : > "$apt/sources.list"
  # One-line sources: each deb line again as deb-src.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p; /^[[:space:]]*deb-src[[:space:]]/p' "$f" \
      >> "$apt/sources.list"
  done
  # deb822 sources: the same stanzas with deb-src among their types.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f" \
      > "$apt/sources.list.d/$(basename "$f")"
  done
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
              -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt/preferences.d"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
              -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Debug::NoLocking=1"
              -o "APT::Sandbox::User=root")
  log "fetching the source lists"
  apt-get "${opts[@]}" update -qq
  (cd "$dir" && apt-get "${opts[@]}" source --download-only -qq \
      "qt6-base=$qt_version" "qt6-serialport=$serialport_version")
}

build_qt() {
  local work=$cache_root/qt-win-work-$key
  rm -rf "$work"
  mkdir -p "$work"
  fetch_sources "$work"
  (cd "$work" && dpkg-source --no-check -x qt6-base_*.dsc qtbase >/dev/null \
      && dpkg-source --no-check -x qt6-serialport_*.dsc qtserialport >/dev/null)
  log "building Qt $qt_version for Windows into $qt_prefix (-j$jobs)"
  cmake -G Ninja -S "$work/qtbase" -B "$work/build-base" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix.part" "${qt_options[@]}" \
    > "$work/configure-base.log"
  cmake --build "$work/build-base" -j "$jobs" > "$work/build-base.log"
  cmake --install "$work/build-base" > /dev/null
  "$qt_prefix.part/bin/qt-cmake" -G Ninja -S "$work/qtserialport" -B "$work/build-serialport" \
    -DCMAKE_BUILD_TYPE=Release > "$work/configure-serialport.log"
  cmake --build "$work/build-serialport" -j "$jobs" > "$work/build-serialport.log"
  cmake --install "$work/build-serialport" > /dev/null
  mv "$qt_prefix.part" "$qt_prefix"
  rm -rf "$work"
}

if [ -d "$qt_prefix" ]; then
  log "Qt for Windows: $qt_prefix (cached)"
else
  rm -rf "$qt_prefix.part"
  build_qt
fi

# Where the Windows Qt is, for the tests that run beside its DLLs (scripts/windows-tests.sh).
mkdir -p "$build"
echo "$qt_prefix" > "$build/qt-prefix"

# --- 3. The programs --------------------------------------------------------------------------
# Debian's CLI11 and toml++ headers, alone (their packages' include folder is the system's).
headers=$build/headers
mkdir -p "$headers"
cp -r /usr/include/CLI /usr/include/toml++ "$headers/"
log "building orvane.exe and orvane-cli.exe in $build (-j$jobs)"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
  -DORVANE_WINDOWS_HEADERS="$headers" -DORVANE_WINDOWS_QT="$qt_prefix" > "$build/configure.log" \
  || { tail -40 "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" > "$build/build.log" || { grep -A12 -m3 'FAILED' "$build/build.log"; exit 1; }

# --- 4. The folder, the zip and the installer --------------------------------------------------
# The Qt plugins the programs load (the window's platform and style; the offscreen platform
# for the tests), laid out as Qt looks for them beside the program; then every DLL these
# import, found by walking their import tables through Qt's and the compiler's folders.
dist=$build/dist/Orvane
rm -rf "$build/dist"
mkdir -p "$dist/platforms" "$dist/styles" "$dist/imageformats"
cp "$build/orvane.exe" "$build/orvane-cli.exe" "$dist/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qoffscreen.dll" "$dist/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$qt_prefix/plugins/imageformats/qico.dll" "$dist/imageformats/"
dll_dirs=("$qt_prefix/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
          /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
todo=("$dist"/*.exe "$dist"/*/*.dll)
while [ ${#todo[@]} -gt 0 ]; do
  file=${todo[0]}
  todo=("${todo[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$dist/$dll" ] && continue
    for dir in "${dll_dirs[@]}"; do
      if [ -e "$dir/$dll" ]; then
        cp "$dir/$dll" "$dist/"
        todo+=("$dist/$dll")
        break
      fi
    done  # not found anywhere: a DLL of Windows itself
  done
done
cp "$build/orvane.ico" "$dist/"

version=$(sed -n 's/^project(Orvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ $package -eq 1 ] || exit 0
log "packaging: $build/Orvane-$version-windows.zip and $build/Orvane-$version-setup.exe"
rm -f "$build/Orvane-$version-windows.zip"
(cd "$build/dist" && zip -qr "$build/Orvane-$version-windows.zip" Orvane)
makensis -V2 -DVERSION="$version" -DDIST="$dist" -DICON="$build/orvane.ico" \
  -DOUT="$build/Orvane-$version-setup.exe" "$root/data/windows/orvane.nsi" >/dev/null
