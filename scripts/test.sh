#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test:
#   1. the normal build and its whole test suite (unit, ui, e2e) under C.UTF-8;
#   2. the same suite of the same build again under de_DE.UTF-8, as a German
#      crew's laptop runs the program;
#   3. every test, the UI ones included, under AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   4. a short run of every fuzz target (scripts/fuzz.sh runs them longer).
# Each stage's ctest summary is repeated at the end.
# Set PELQUOR_QUICK=1 to run stages 1 and 2 only.
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
status=0
summaries=""
# Runs ctest in a build folder; its summary (from the pass line to the list of
# failures) is kept for the end, where every stage's summary is repeated.
run_ctest() {
  local stage="$1" dir="$2"
  shift 2
  local log="$dir/ctest-stage.log"
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summaries+="== $stage"$'\n'"$(sed -n '/tests passed\|tests failed out of/,$p' "$log")"$'\n'
  return "$rc"
}
# A compiler cache makes the second and later runs fast; the result is the same without it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null &&
  cmake --build build -j"$jobs" || exit 1
LANG=C.UTF-8 LC_ALL=C.UTF-8 run_ctest "tests under C.UTF-8" build -j"$jobs" --timeout 600 || status=1

echo "== tests under de_DE.UTF-8 (same build)"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 run_ctest "tests under de_DE.UTF-8" build -j"$jobs" --timeout 600 ||
  status=1

if [ "${PELQUOR_QUICK:-0}" != 1 ]; then
  echo "== sanitizer build and test (UI included)"
  asan_started=$SECONDS
  # The web engine inside libQt6WebEngineCore frees objects with a size of its
  # own type's base (new_delete_type_mismatch); that check stays off for the
  # stage. Qt's own leaks are suppressed by scripts/lsan_qt.supp.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_qt.supp:print_suppressions=0"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELQUOR_SANITIZE=ON \
      -DPELQUOR_UI=ON -DPELQUOR_BENCH=OFF "${launcher[@]}" >/dev/null &&
    cmake --build build-asan -j"$jobs" || exit 1
  run_ctest "sanitizer tests" build-asan -j"$jobs" --timeout 900 || status=1
  echo "sanitizer stage: $((SECONDS - asan_started)) s"

  echo "== short fuzz runs"
  ./scripts/fuzz.sh 5 || status=1
fi

if [ "${PELQUOR_QUICK:-0}" != 1 ]; then
  echo "== Debian packages"
  # The normal build, configured again for /usr (nothing recompiles), is packed
  # into trevopelquor, libtrevohid1 and libtrevohid-dev and checked as Debian
  # checks its packages; then libtrevohid-dev is used from an unpacked root.
  start=$SECONDS
  rm -f build/trevopelquor_*.deb build/libtrevohid1_*.deb build/libtrevohid-dev_*.deb
  if cmake -S . -B build -DCMAKE_INSTALL_PREFIX=/usr >/dev/null && cmake --build build -j"$jobs" >/dev/null &&
    (cd build && cpack -G DEB >/dev/null); then
    lintian --fail-on error,warning --info build/trevopelquor_*.deb build/libtrevohid1_*.deb \
      build/libtrevohid-dev_*.deb || status=1
    bash tests/install/deb_test.sh build hidlib/tests/c_interface.c || status=1
  else
    status=1
  fi
  echo "Debian package: $((SECONDS - start)) s"
fi

echo "== ctest summaries"
printf '%s' "$summaries"
exit $status
