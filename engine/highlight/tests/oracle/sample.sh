#!/usr/bin/env bash
# Builds every target given.
set -euo pipefail

jobs=${JOBS:-4}
targets=("$@")

build() {
  local t="$1"
  if [[ -z "$t" ]]; then
    echo "no target" >&2
    return 1
  fi
  ninja -C build -j"$jobs" "$t"
}

for t in "${targets[@]}"; do
  build "$t" || exit 2
done
count=$(ls build | wc -l)
echo "built $count files in $(pwd)"
case "$1" in
  all) echo all ;;
  *) echo other ;;
esac
