#!/usr/bin/env bash
# The Debian packages made by cpack -G DEB in DIR: each holds only its share,
# they depend on each other by exact version, and another program builds
# against TrevoHID with nothing but libtrevohid-dev and libtrevohid1 unpacked.
#   deb_test.sh DIR C_PROGRAM [CC]
set -euo pipefail
dir=$1 c_program=$2 cc=${3:-cc}
tmp=$(mktemp -d /tmp/pelquor-deb-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "deb_packages: $*" >&2
  exit 1
}

version=$(dpkg-deb -f "$(ls "$dir"/trevopelquor_*.deb | head -1)" Version) || fail "no trevopelquor package in $dir"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=usr/lib/$multiarch
declare -A deb
for p in trevopelquor libtrevohid1 libtrevohid-dev; do
  deb[$p]=$dir/${p}_${version}_${arch}.deb
  [ -f "${deb[$p]}" ] || fail "missing ${p}_${version}_${arch}.deb"
done

# Which package holds which file (a path below the root, or its absence: !path).
while read -r p path; do
  listing=$(dpkg-deb -c "${deb[$p]}" | awk '{print $6}' | sed 's|^\./||')
  if [ "${path#!}" != "$path" ]; then
    ! grep -qx "${path#!}" <<<"$listing" || fail "$p holds ${path#!}"
  else
    grep -qx "$path" <<<"$listing" || fail "$p lacks $path"
  fi
done <<EOF
libtrevohid1 $lib/libtrevohid.so.1
libtrevohid1 $lib/libtrevohid.so.1.0.0
libtrevohid1 usr/share/doc/libtrevohid1/copyright
libtrevohid1 !$lib/libtrevohid.so
libtrevohid1 !usr/include/trevohid.h
libtrevohid-dev $lib/libtrevohid.so
libtrevohid-dev $lib/pkgconfig/trevohid.pc
libtrevohid-dev usr/include/trevohid.h
libtrevohid-dev usr/share/doc/libtrevohid-dev/copyright
libtrevohid-dev !$lib/libtrevohid.so.1.0.0
trevopelquor usr/bin/trevopelquor
trevopelquor usr/bin/pelquor-cli
trevopelquor usr/share/doc/trevopelquor/copyright
trevopelquor usr/share/icons/hicolor/scalable/apps/com.trevolant.TrevoPelquor.svg
trevopelquor !$lib/libtrevohid.so.1.0.0
trevopelquor !$lib/libtrevohid.so
trevopelquor !usr/include/trevohid.h
trevopelquor !usr/share/lintian/overrides/trevopelquor
EOF

# The icon at fixed sizes, drawn from the SVG: the size it says and not blank.
for size in 48 64 128 256; do
  png=usr/share/icons/hicolor/${size}x${size}/apps/com.trevolant.TrevoPelquor.png
  dpkg-deb --fsys-tarfile "${deb[trevopelquor]}" | tar -xO "./$png" >"$tmp/icon.png" ||
    fail "trevopelquor lacks $png"
  file "$tmp/icon.png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$tmp/icon.png")"
  if command -v identify >/dev/null; then
    colours=$(identify -format '%k' "$tmp/icon.png")
    [ "$colours" -gt 16 ] || fail "$png has only $colours colours"
  fi
done

for p in trevopelquor libtrevohid-dev; do
  dpkg-deb -f "${deb[$p]}" Depends | grep -qF "libtrevohid1 (= $version)" ||
    fail "$p does not depend on libtrevohid1 (= $version): $(dpkg-deb -f "${deb[$p]}" Depends)"
done
dpkg-deb --ctrl-tarfile "${deb[libtrevohid1]}" | tar -xO ./shlibs | grep -q "^libtrevohid 1 libtrevohid1" ||
  fail "libtrevohid1 has no shlibs entry"
dpkg-deb --ctrl-tarfile "${deb[libtrevohid1]}" | tar -xO ./triggers | grep -q "activate-noawait ldconfig" ||
  fail "libtrevohid1 does not trigger ldconfig"

# Only the library and its dev package, unpacked into an empty root.
root=$tmp/root
dpkg-deb -x "${deb[libtrevohid1]}" "$root"
dpkg-deb -x "${deb[libtrevohid-dev]}" "$root"
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig PKG_CONFIG_PATH=
pkg-config --exists trevohid || fail "pkg-config finds no trevohid"
[ "$(pkg-config --modversion trevohid)" = 1.0.0 ] || fail "trevohid version $(pkg-config --modversion trevohid)"
# shellcheck disable=SC2046
"$cc" -std=c11 -o "$tmp/c_interface" "$c_program" $(pkg-config --cflags --libs trevohid) ||
  fail "cannot build against the unpacked libtrevohid-dev"
LD_LIBRARY_PATH=$root/$lib "$tmp/c_interface" >/dev/null || fail "c_interface failed"
echo "deb_packages: trevopelquor, libtrevohid1, libtrevohid-dev $version"
