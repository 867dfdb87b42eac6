#!/usr/bin/env bash
# The whole test suite: a Release build, then the same suite again built with
# AddressSanitizer + UndefinedBehaviorSanitizer in a separate folder.
# PAD_WERROR=ON (as CI sets it) builds both with warnings as errors.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/deps.sh
jobs=$(nproc)
werror=-DPAD_WERROR=${PAD_WERROR:-OFF}

scripts/build.sh build -DCMAKE_BUILD_TYPE=Release "$werror"
(cd build && ctest --output-on-failure -j"$jobs")

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DPAD_SANITIZE=ON -DPAD_BENCHMARKS=OFF "$werror"
(cd build-asan && ctest --output-on-failure -j"$jobs")
echo "All tests passed (Release, and ASan+UBSan)."
