#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail

# clang, libclang-rt-14-dev: libFuzzer and clang's sanitizer runtimes for the fuzz targets;
# llvm: llvm-symbolizer, so sanitizer reports name functions and lines.
# ser2net: the serial device server the network tests put in front of the simulated camera.
# scdoc, librsvg2-bin: the manual pages and the PNG sizes of the icon and the tool bar's pictures
# are built with the project;
# desktop-file-utils, appstream, man-db, file: the test of the installed tree.
# libcli11-dev: orvane-cli's command line; zsh, fish: its completion scripts are
# loaded by each shell in the tests.
# libtomlplusplus-dev: the site file (TOML) of orvane-cli site and the camera list.
# libgit2-dev: the history of a site's backups (a git repository); git: the tests read it.
# tshark (with capinfos, from wireshark-common): the tests read the line's captures with them
# and decode them with the Lua dissector.
# prometheus: its promtool checks the textfiles of site check and site backup --prometheus.
# xvfb, dbus-daemon, at-spi2-core, python3-gi, gir1.2-atspi-2.0: the check of the window over the
# accessibility bus (tests/accessibility/), which is skipped without them.
packages=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev llvm ser2net
          scdoc librsvg2-bin desktop-file-utils appstream man-db file libcli11-dev zsh fish
          libtomlplusplus-dev libgit2-dev git tshark prometheus xvfb dbus-daemon at-spi2-core python3-gi
          gir1.2-atspi-2.0)
# --package: also what scripts/package.sh needs (dpkg-shlibdeps, dpkg-buildflags; lintian).
if [ "${1:-}" = --package ]; then
  packages+=(dpkg-dev lintian)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
