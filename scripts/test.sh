#!/bin/bash
# Installs what is missing, builds everything and runs every test. Then builds
# every test again with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz targets, and runs them all there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build -DVARLONA_TESTS=ON -DVARLONA_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --no-tests=error --output-on-failure --timeout 300 -j"$(nproc)"

# Any sanitizer report ends its program with a failure, and so fails its test.
# Leaks are reported except those in tests/lsan.supp (libraries outside the
# project that keep memory to the end). The dynamic TLS of the libraries
# loaded at run time (Qt's plugins) is not tracked: on this glibc the leak
# checker's walk of it at exit reads a bogus range and crashes.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
CC=clang CXX=clang++ cmake -S . -B build-asan -DVARLONA_TESTS=ON -DVARLONA_SANITIZE=ON -DVARLONA_FUZZ=ON -DVARLONA_WERROR=ON
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --no-tests=error --output-on-failure --timeout 300 -j"$(nproc)"
