#!/usr/bin/env bash
# Makes every package of a release into build/packages/: the .deb for Linux
# x86-64 from the optimised build, the .deb for arm64 from the aarch64 cross
# build, the .tar.gz for each from a build whose programs are linked
# statically (build/static, build/aarch64-static), and the .zip for Windows
# x64 from the MinGW-w64 build. Each build is configured and brought up to
# date first; a build that CI has made already is only packaged.
#
# usage: tools/make_packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."

rm -rf build/packages
for kind in linux linux-archive aarch64 aarch64-archive windows; do
  echo "== packages: $kind"
  cmake --workflow --preset "package-$kind"
done
# CPack leaves its working folders beside the packages.
rm -rf build/packages/_CPack_Packages
ls -l build/packages
