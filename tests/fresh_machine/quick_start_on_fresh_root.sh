#!/usr/bin/env bash
# The README's quick start on a fresh machine: a Debian 12 root made by
# debootstrap that holds only the README's prerequisites, a clean clone of
# this repository in root's home folder, and the quick start's two commands
# run there as the README shows them. Then the optional tests' presets (the
# numpy one over the optimised build, as the README says), with
# none of their programs installed: each must report its tests as skipped,
# never find none. The root is made afresh and removed at the end, with
# every file system mounted into it.
#
# usage: tests/fresh_machine/quick_start_on_fresh_root.sh   (as root; needs
#        debootstrap and a Debian mirror, the host's own by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
repository=$PWD

[[ $(id -u) == 0 ]] || { echo "quick_start_on_fresh_root.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
if ! command -v debootstrap > /dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap > /dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap > /dev/null; }
fi
# The host's own Debian mirror, as apt has it.
mirror=$(sed -n 's/^URIs: *//p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\(http[^ ]*\) .*/\2/p' \
           /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2> /dev/null | grep -v security | head -1 || true)
mirror=${ESTADOS_DEBIAN_MIRROR:-${mirror:-http://deb.debian.org/debian}}

root=$(mktemp -d /var/tmp/estados-fresh-root.XXXXXX)
mounted=()
cleanup() {
  local k
  for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do
    umount -l "${mounted[k]}" 2> /dev/null || true
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
for point in proc sys dev dev/pts; do
  mkdir -p "$root/$point"
  case $point in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sysfs "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
  esac
  mounted+=("$root/$point")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "== a clean clone in root's home folder"
git clone -q --no-local "$repository" "$root/root/estados"

# The README's prerequisites, read from its install line, and nothing else.
packages=$(sed -n 's/^sudo apt-get install //p' "$root/root/estados/README.md" | head -1)
[[ -n $packages ]] || { echo "the README names no prerequisites (its 'sudo apt-get install' line)" >&2; exit 1; }
echo "== installing the README's prerequisites: $packages"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends $packages git ca-certificates > /dev/null"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    sh -c "cd /root/estados && $1"
}
echo "== quick start, first command"
in_root "cmake --workflow --preset example"
echo "== quick start, second command"
in_root "cmake --workflow --preset test"
echo "== the optimised build, which the numpy test runs over"
in_root "cmake --workflow --preset optimised > /dev/null"
echo "== optional tests with none of their programs installed"
for preset in browser numpy plot; do
  output=$(in_root "ctest --preset $preset" 2>&1) || { echo "$output" >&2; exit 1; }
  echo "$output" | tail -4
  grep -q 'tests passed' <<< "$output" && grep -qE 'skipped: not installed|\*\*\*Skipped' <<< "$output" ||
    { echo "ctest --preset $preset did not report its tests as skipped" >&2; exit 1; }
done
echo "the README's quick start works on a fresh Debian 12 root"
