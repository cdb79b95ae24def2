#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the prefix is moved, so that
# nothing can reach the staged copy, the build tree or the sources through a
# stored path; pelquor-cli demo then runs from the moved prefix with a bare
# environment and must take its config and demo site from share/trevopelquor.
set -euo pipefail
cmake=$1 build=$2 libdir=$3 run_path=$4 ui=$5 c_program=$6 cc=$7 c_flags=${8:-}

tmp=$(mktemp -d /tmp/pelquor-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install_prefix: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/staged" >/dev/null
staged=$tmp/staged

files=(bin/pelquor-cli bin/trevo-radiosim "$libdir/libtrevohid.so" include/trevohid.h
  "$libdir/pkgconfig/trevohid.pc" share/trevopelquor/config/english.csv
  share/trevopelquor/config/deutsch.csv share/trevopelquor/config/colortable.ini
  share/trevopelquor/sites/demo.site lib/udev/rules.d/70-trevopelquor.rules
  share/man/man1/pelquor-cli.1.gz share/doc/trevopelquor/copyright)
if [ "$ui" = 1 ]; then
  files+=(bin/trevopelquor share/trevopelquor/manuals/english.pdf share/trevopelquor/manuals/deutsch.pdf
    share/applications/com.trevolant.TrevoPelquor.desktop
    share/icons/hicolor/scalable/apps/com.trevolant.TrevoPelquor.svg
    share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/com.trevolant.TrevoPelquor.png
    share/metainfo/com.trevolant.TrevoPelquor.metainfo.xml share/man/man1/trevopelquor.1.gz)
fi
for f in "${files[@]}"; do
  [ -e "$staged/$f" ] || fail "missing $f"
done
soname=$(readelf -d "$staged/$libdir/libtrevohid.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libtrevohid.so.1 ] || fail "SONAME is '$soname'"

# Another program builds against the installed header and library through pkg-config.
export PKG_CONFIG_PATH="$staged/$libdir/pkgconfig"
# shellcheck disable=SC2046
# shellcheck disable=SC2086
"$cc" -std=c11 $c_flags -o "$tmp/c_interface" "$c_program" $(pkg-config --cflags --libs trevohid) ||
  fail "cannot build against the installed trevohid.pc"
LD_LIBRARY_PATH="$staged/$libdir" "$tmp/c_interface" >/dev/null || fail "c_interface failed"

mv "$staged" "$tmp/moved"
prefix=$tmp/moved
for exe in pelquor-cli trevo-radiosim; do
  if readelf -d "$prefix/bin/$exe" | grep -E 'R(UN)?PATH' | grep -qF -e "$build" -e "$staged"; then
    fail "$exe keeps a run path into the build or the staged prefix"
  fi
done
run_env=(env -i PATH=/usr/bin:/bin HOME="$tmp/home")
# Installed to a system folder the library needs no run path; a moved copy then needs the loader told.
[ "$run_path" = 1 ] || run_env+=(LD_LIBRARY_PATH="$prefix/$libdir")
lib=$("${run_env[@]}" ldd "$prefix/bin/pelquor-cli" | sed -n 's/.*libtrevohid.so.1 => \([^ ]*\).*/\1/p')
[ -n "$lib" ] && [ "$(realpath "$lib")" = "$(realpath "$prefix/$libdir/libtrevohid.so.1")" ] || fail "pelquor-cli loads libtrevohid from '$lib'"

cd "$tmp"
"${run_env[@]}" "$prefix/bin/pelquor-cli" demo --keep "$tmp/demo" >"$tmp/demo.json" 2>"$tmp/demo.log" || {
  cat "$tmp/demo.log" >&2
  fail "pelquor-cli demo failed"
}
grep -q '"located"' "$tmp/demo.json" || fail "the demo located no leak: $(cat "$tmp/demo.json")"
grep -q '"site": "Mill Lane demo"' "$tmp/demo.json" || fail "the demo did not read the installed site"
# The demo's documents folder got its config from the installed one.
cmp -s "$prefix/share/trevopelquor/config/english.csv" \
  "$tmp/demo/home/Trevolant/TrevoPelquor/config/english.csv" ||
  fail "the demo's config folder is not the installed one"
cat "$tmp/demo.log"
echo "install_prefix: pelquor-cli demo ran from $prefix"
