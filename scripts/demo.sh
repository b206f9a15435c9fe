#!/usr/bin/env bash
# Builds and installs both programs into build/demo/install, then lists a
# few paths of the bundled Apache and iPlanet examples. Each example
# configuration keeps a prefix of its own, build/demo/<example>/prefix
# (apache/server, apache/debian, apache/rhel, iplanet), whose quorvel.conf
# names it; the demo shows, for each, the line that sets up a shell to list
# it by hand.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/demo

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" >/dev/null
cmake --install "$build" --prefix "$build/install" >/dev/null
echo "Installed into $build/install"

rm -rf "$build/apache" "$build/iplanet"
echo
echo "===== tav_apache_ls on examples/apache ====="
bash "$root/examples/apache/demo.sh" "$build/install" "$build/apache"
echo
echo "===== tav_iplanet_ls on examples/iplanet ====="
bash "$root/examples/iplanet/demo.sh" "$build/install" "$build/iplanet"
