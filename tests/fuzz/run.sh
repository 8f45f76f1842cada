#!/usr/bin/env bash
# Builds every tests/fuzz/*_fuzz.cpp with libFuzzer and runs each for the
# given number of seconds on its seed folder (<name>_seeds/). A target names
# the sources it needs on a line "// fuzz-sources: a.cpp b.cpp"; a name that
# ends in / stands for every source of that folder that builds on Linux (no
# *_win32.cpp, no program entry *_main.cpp), so that a file added there later
# needs no change here.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=${1:-30}
out="$root/build-fuzz"
mkdir -p "$out"
for target in "$root"/tests/fuzz/*_fuzz.cpp; do
  [[ -e $target ]] || continue
  name=$(basename "$target" .cpp)
  sources=$(sed -n 's|^// fuzz-sources:||p' "$target")
  srcs=()
  for s in $sources; do
    if [[ $s == */ ]]; then
      for f in "$root/$s"*.cpp; do
        [[ $f == *_win32.cpp || $f == *_main.cpp ]] || srcs+=("$f")
      done
    else
      srcs+=("$root/$s")
    fi
  done
  clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" "$target" "${srcs[@]}" -pthread -o "$out/$name"
  corpus="$out/${name}_corpus"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/${name}_seeds"
  echo "fuzzing $name for ${seconds}s"
  if [[ -d $seeds ]]; then
    "$out/$name" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$out/" "$corpus" "$seeds" 2>"$out/$name.log" \
      || { tail -n 60 "$out/$name.log"; exit 1; }
  else
    "$out/$name" -max_total_time="$seconds" -artifact_prefix="$out/" "$corpus" 2>"$out/$name.log" \
      || { tail -n 60 "$out/$name.log"; exit 1; }
  fi
  grep -E '^(#[0-9]+\s+DONE|Done)' "$out/$name.log" | tail -n 1 || true
done
