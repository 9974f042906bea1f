#!/usr/bin/env bash
# Builds a release and the Debian package of it (CPack), then checks the package with lintian:
#   scripts/package.sh [DIR]
# The package lands in DIR, build-package/ when not given; install it with
#   sudo apt-get install ./build-package/orvane_*.deb
# The package's maintainer is whoever builds it: DEBFULLNAME and DEBEMAIL (as for dch), or
# else git's user.name and user.email.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package

name=${DEBFULLNAME:-$(git config user.name 2> /dev/null || true)}
email=${DEBEMAIL:-$(git config user.email 2> /dev/null || true)}
if [ -z "$name" ] || [ -z "$email" ]; then
  echo "Who maintains this package? Set DEBFULLNAME and DEBEMAIL (or git's user.name and user.email)." >&2
  exit 2
fi

dir=${1:-build-package}
# Debian's hardening flags, as a package built by Debian's own tools gets them; CMake takes
# no CPPFLAGS, so the preprocessor's (_FORTIFY_SOURCE) go with the compiler's.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS ${CPPFLAGS:-}"
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Only what the package holds is built, not the tests and benchmarks: CPack's install then
# builds nothing more (it would build everything).
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DORVANE_PACKAGE_MAINTAINER="$name <$email>" > /dev/null
cmake --build "$dir" -j2 --target orvane_installed
rm -f "$dir"/orvane_*.deb
(cd "$dir" && cpack -G DEB > cpack.log) || { cat "$dir/cpack.log"; exit 1; }
deb=$(echo "$dir"/orvane_*.deb)

echo "Package: $deb"
# Errors fail the script; warnings and notes are shown with their explanations.
lintian --fail-on error --info "$deb"
