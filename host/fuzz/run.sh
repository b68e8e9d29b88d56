#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (address sanitizer) and runs each for a bounded
# time: host/fuzz/run.sh [seconds per target, default 20]. Crashes are kept in build/fuzz/<target>/.
# Not part of the CMake build: the code under test is compiled here with clang for coverage.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
out=build/fuzz
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++-14}
flags=(-std=c++20 -g -O1 -I. -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
libs=(-lfmt -llzma -licuuc)
common=(host/cdb.cpp host/lzma_tools.cpp engine/log/log.cpp engine/assets/bundle_file.cpp engine/assets/asset.cpp
  engine/ui/utf16.cpp ui/rich_text_separation.cpp resources/resources_manifest.cpp resources/version_data.cpp
  net/wire_protocol_decoder.cpp net/bytes.cpp)

objs=()
for src in "${common[@]}"; do
  obj="$out/$(echo "$src" | tr / _).o"
  "$cxx" "${flags[@]}" -c "$src" -o "$obj"
  objs+=("$obj")
done

status=0
for target in cdb_reader cdb_make lzma bundle_index chat_markup manifest version_answer frame_decoder; do
  bin="$out/${target}_fuzz"
  src=host/fuzz/${target}_fuzz.cpp
  for dir in engine resources net ui; do
    [[ -f "$src" ]] || src=$dir/fuzz/${target}_fuzz.cpp
  done
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src" "${objs[@]}" "${libs[@]}" -o "$bin"
  corpus="$out/$target/corpus"
  mkdir -p "$corpus"
  cp -n host/fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "[fuzz] $target for ${seconds}s"
  if ! (cd "$out/$target" && QM_LOG=none "../${target}_fuzz" -max_total_time="$seconds" -max_len=65536 \
          -rss_limit_mb=2048 -print_final_stats=1 corpus/ 2>&1 | tail -n 12); then
    status=1
  fi
  if compgen -G "$out/$target/crash-*" >/dev/null || compgen -G "$out/$target/oom-*" >/dev/null ||
     compgen -G "$out/$target/timeout-*" >/dev/null; then
    echo "[fuzz] $target: findings kept in $out/$target" >&2
    status=1
  fi
done
exit $status
