#!/usr/bin/env bash
# `make run` on a fresh machine must ask for what the build and the program need and nothing
# that only the tests, fuzzers or benchmarks use; `make test` must ask for both. The set-up
# command each target runs is taken from `make -n` and run again with --dry-run, which prints
# the packages it would ask for and changes nothing.
set -euo pipefail
root="$1"
cd "$root"
# Under `make test` the outer make's flags and job server would reach the inner one.
unset MAKEFLAGS MFLAGS MAKELEVEL

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

packages_for() {
  local target="$1" command
  command=$(make --no-print-directory -n "$target" | grep -m1 'scripts/setup' || true)
  if [[ -z "$command" ]]; then
    echo "FAIL: make $target runs no scripts/setup" >&2
    return
  fi
  # Dry run: never installs, never fetches the engines.
  bash -c "$command --dry-run" | sort -u || echo "FAIL: '$command --dry-run' failed" >&2
}

run_list=$(packages_for run)
test_list=$(packages_for test)
test_only=$(cat scripts/packages/test/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' |
  sort -u)

listed() { grep -qx -- "$2" <<<"$1"; }

# What the program cannot build or run without.
for pkg in qt6-base-dev libpulse-dev libx11-dev libsecret-1-dev libpocketsphinx-dev \
  pocketsphinx-en-us libcurl4-openssl-dev sox lame nodejs; do
  listed "$run_list" "$pkg" || fail "make run does not ask for $pkg"
done

# A package listed for the tests that the program's list also carries would be installed by
# `make run`: it belongs in one list only.
while read -r pkg; do
  [[ -z "$pkg" ]] && continue
  listed "$run_list" "$pkg" && fail "make run asks for the test-only package $pkg"
  listed "$test_list" "$pkg" || fail "make test does not ask for $pkg"
done <<<"$test_only"

# The test tools a user saw installed before the program started.
for pkg in firefox-esr festival festvox-us-slt-hts clang-14 xvfb xdotool trayer gnome-keyring \
  pulseaudio libgtest-dev; do
  listed "$run_list" "$pkg" && fail "make run asks for $pkg"
  listed "$test_list" "$pkg" || fail "make test does not ask for $pkg"
done

# make test installs everything make run does.
while read -r pkg; do
  [[ -z "$pkg" ]] && continue
  listed "$test_list" "$pkg" || fail "make test does not ask for $pkg, which make run needs"
done <<<"$run_list"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "make run asks for $(wc -l <<<"$run_list") packages, make test for $(wc -l <<<"$test_list")"
