#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR under the prefix /usr, as the Debian package does,
# and checks the tree a user gets:
#   check-install.sh BUILD_DIR APP_ID VERSION
# Every file in its place and nothing else; every program runs from there and has a manual
# page; the desktop entry and the metainfo pass their validators and name what is installed;
# the manual pages render without warnings. Prints every fault found, exits 1 if any.
set -euo pipefail
build=$1 id=$2 version=$3
cmake=${CMAKE:-cmake}  # the one that configured the build, when CTest runs this

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
faults=0
fault() {
  echo "FAULT: $*"
  faults=$((faults + 1))
}

if ! DESTDIR="$root/dest" "$cmake" --install "$build" --prefix /usr > "$root/install.log" 2>&1; then
  cat "$root/install.log"
  echo "FAULT: cmake --install failed"
  exit 1
fi
cd "$root/dest"
share=usr/share
icons=$share/icons/hicolor
man1=$share/man/man1
bash_completion=$share/bash-completion/completions/orvane-cli
zsh_completion=$share/zsh/vendor-completions/_orvane-cli
fish_completion=$share/fish/vendor_completions.d/orvane-cli.fish
# Where Debian's Wireshark looks for Lua plugins (tshark -G folders: "Global Lua Plugins").
dissector=$(echo usr/lib/*/wireshark/plugins/orvane.lua)

# Every file in its place.
required=(
  usr/bin/orvane usr/bin/orvane-camsim usr/bin/orvane-cli
  "$man1/orvane.1.gz" "$man1/orvane-camsim.1.gz" "$man1/orvane-cli.1.gz"
  "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml"
  "$icons/scalable/apps/$id.svg"
  "$share/doc/orvane/README.md" "$share/doc/orvane/copyright"
  "$bash_completion" "$zsh_completion" "$fish_completion" "$dissector"
)
for size in 16 24 32 48 64 128 256; do
  required+=("$icons/${size}x$size/apps/$id.png")
done
for f in "${required[@]}"; do
  [ -f "$f" ] || fault "missing $f"
done

# Nothing else: no tests, libraries, headers or stray files in a user's system.
while IFS= read -r f; do
  case "$f" in
    usr/bin/* | "$man1"/*.1.gz | "$share/applications/$id.desktop" | \
      "$share/metainfo/$id.metainfo.xml" | "$icons"/*/apps/"$id".png | \
      "$icons/scalable/apps/$id.svg" | "$share"/doc/orvane/* | \
      "$bash_completion" | "$zsh_completion" | "$fish_completion" | "$dissector") ;;
    *) fault "unexpected file $f" ;;
  esac
done < <(find . -type f -o -type l | sed 's|^\./||' | sort)

# Each PNG is drawn at the size its folder names.
for png in "$icons"/*/apps/"$id".png; do
  [ -e "$png" ] || continue
  dir=${png#"$icons"/}
  size=${dir%%/*}
  want="PNG image data, ${size%x*} x ${size#*x}"
  file -b "$png" | grep -q "^$want" || fault "$png is not $want: $(file -b "$png")"
done

# The programs run from the tree (no display needed), each with its manual page, and none
# looks for libraries in the build tree.
for program in usr/bin/*; do
  name=${program#usr/bin/}
  [ -x "$program" ] || fault "$program is not executable"
  [ -f "$man1/$name.1.gz" ] || fault "$name has no manual page $man1/$name.1.gz"
  if readelf -d "$program" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fault "$program looks for libraries in the build tree: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
  fi
  if [ "$name" = orvane-camsim ]; then
    args=(--help) expect="Usage:"
  else
    args=(--version) expect=$version
  fi
  status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "${args[@]}" 2>&1) ||
    status=$?
  if [ "$status" -ne 0 ] || ! grep -qF -- "$expect" <<< "$out"; then
    fault "$name ${args[*]} (exit $status) printed, without \"$expect\": $out"
  fi
done

# The desktop entry: valid, and it names what is installed.
desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fault "desktop-file-validate: $out"
  [ -z "$out" ] || echo "desktop-file-validate: $out"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  if [ -z "$exec" ] || [ ! -x "usr/bin/$exec" ]; then
    fault "$desktop starts \"$exec\", which is not installed"
  fi
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$icons/scalable/apps/$icon.svg" ] || fault "$desktop shows icon \"$icon\", which is not installed"
fi

# The metainfo: valid without the network, the release named by the project's version first,
# and it names the installed desktop entry and programs.
metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fault "appstreamcli validate: $out"
  grep -o '<release [^>]*>' "$metainfo" | head -n 1 | grep -qF "version=\"$version\"" ||
    fault "$metainfo: the newest release is not $version"
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  [ -f "$share/applications/$launchable" ] || fault "$metainfo launches \"$launchable\", which is not installed"
  while IFS= read -r binary; do
    [ -x "usr/bin/$binary" ] || fault "$metainfo provides \"$binary\", which is not installed"
  done < <(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
fi

# The manual pages render, with groff's warnings on (as lintian has them) and none given, and
# with the project's version.
for page in "$man1"/*.1.gz; do
  [ -e "$page" ] || continue
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > "$root/page.txt" 2> "$root/page.err"; then
    fault "man -l $page failed: $(cat "$root/page.err")"
  elif [ -s "$root/page.err" ]; then
    fault "man -l $page: $(cat "$root/page.err")"
  fi
  if ! grep -q '^NAME' "$root/page.txt" || ! grep -qF "Orvane $version" "$root/page.txt"; then
    fault "$page renders without its NAME section or the version $version"
  fi
done

# The completion scripts load in their shells and offer orvane-cli's commands.
if [ -f "$bash_completion" ]; then
  out=$(bash --norc --noprofile -c 'source "$1" && COMP_WORDS=(orvane-cli se) COMP_CWORD=1 && _orvane_cli &&
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_completion" 2>&1) || fault "bash cannot load $bash_completion: $out"
  grep -qx set <<< "$out" || fault "$bash_completion offers no \"set\": $out"
fi
if [ -f "$zsh_completion" ] && command -v zsh > /dev/null; then
  out=$(zsh -f -c 'compadd() { print -l -- "$@" }; words=(orvane-cli ""); CURRENT=2; PREFIX=; source $1' zsh \
    "$zsh_completion" 2>&1) || fault "zsh cannot load $zsh_completion: $out"
  grep -qx set <<< "$out" || fault "$zsh_completion offers no \"set\": $out"
fi
if [ -f "$fish_completion" ] && command -v fish > /dev/null; then
  out=$(fish --no-config -c 'source $argv[1]; complete -C "orvane-cli se"' "$fish_completion" 2>&1) ||
    fault "fish cannot load $fish_completion: $out"
  grep -q "^set"$'\t' <<< "$out" || fault "$fish_completion offers no \"set\": $out"
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s) in the installed tree"
  exit 1
fi
echo "Installed tree complete: $(find . -type f | wc -l) files"
