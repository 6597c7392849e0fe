#!/usr/bin/env bash
# The README's quick start on a fresh machine: a Debian 12 root made by
# debootstrap, a clean clone of this repository in root's home folder, and
# the quick start's two commands run there as the README shows them: the
# example workflow with only the three packages the README says it needs,
# the test workflow with the README's whole list of prerequisites. Then the
# optional tests' presets (numpy and plot over the optimised build, as the
# README says), with none of their programs installed: each must report its
# tests as skipped, never find none. The root is made afresh in a mount
# namespace of its own, so that nothing mounted into it reaches the host
# and every mount ends with the script, and it is removed at the end.
#
# With --whole-ci it goes on to run all of .ci/run in that root, as CI would
# on a machine that starts with the README's prerequisites alone (a long
# run: it installs every other package itself).
#
# usage: tests/fresh_machine/quick_start_on_fresh_root.sh [--whole-ci]
#        (as root; needs debootstrap and a Debian mirror:
#        ESTADOS_DEBIAN_MIRROR, by default http://deb.debian.org/debian)
set -euo pipefail
cd "$(dirname "$0")/../.."
repository=$PWD

whole_ci=no
case ${1-} in
  --whole-ci) whole_ci=yes ;;
  "") ;;
  *) echo "usage: quick_start_on_fresh_root.sh [--whole-ci]" >&2; exit 2 ;;
esac
[[ $(id -u) == 0 ]] || { echo "quick_start_on_fresh_root.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap > /dev/null || { echo "quick_start_on_fresh_root.sh: needs debootstrap" >&2; exit 2; }
if [[ ${ESTADOS_OWN_MOUNTS-} != 1 ]]; then
  ESTADOS_OWN_MOUNTS=1 exec unshare --mount --propagation private -- "$0" "$@"
fi
mirror=${ESTADOS_DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d /var/tmp/estados-fresh-root.XXXXXX)
# The root's own folder is its "/": open to every user, as "/" is (mktemp
# makes it the owner's alone, which no other user could then enter).
chmod 755 "$root"
cleanup() {
  umount -R "$root/proc" "$root/sys" "$root/dev/shm" "$root/dev" 2> /dev/null || true
  rm -rf --one-file-system "$root" "$root.debootstrap.log"
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; exit 1; }
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"  # with the control groups beneath, which slurmd needs
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# As in any chroot, packages installed there do not start their services
# (Debian's policy-rc.d): the tests start the daemons they need themselves.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

echo "== a clean clone in root's home folder"
home=/root  # closed to other users, as a clone there is
clone=$home/estados
git clone -q --no-local "$repository" "$root$clone"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=$home PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive sh -c "cd $clone && $1"
}
install_in_root() {
  echo "== installing $*"
  in_root "apt-get install -y -qq --no-install-recommends $* > /dev/null"
}

in_root "apt-get update -qq"
# The README's prerequisites, read from its install line; and git, with which
# a user has cloned the repository (and which names a development build).
packages=$(sed -n 's/^sudo apt-get install //p' "$root$clone/README.md" | head -1)
[[ -n $packages ]] || { echo "the README names no prerequisites (its 'sudo apt-get install' line)" >&2; exit 1; }
install_in_root g++ cmake ninja-build git
echo "== quick start, first command"
in_root "cmake --workflow --preset example"
install_in_root "$packages"
echo "== quick start, second command"
in_root "cmake --workflow --preset test"
echo "== the optimised build, which the numpy and plot tests run over"
in_root "cmake --workflow --preset optimised > /dev/null"
echo "== optional tests with none of their programs installed"
for preset in browser numpy plot; do
  output=$(in_root "ctest --preset $preset" 2>&1) || { echo "$output" >&2; exit 1; }
  echo "$output" | tail -4
  if ! grep -q 'tests passed' <<< "$output" || ! grep -q '(Skipped)' <<< "$output"; then
    echo "ctest --preset $preset did not report its tests as skipped" >&2
    exit 1
  fi
done
echo "the README's quick start works on a fresh Debian 12 root"
if [[ $whole_ci == yes ]]; then
  echo "== .ci/run, whole, in the same root"
  in_root "ESTADOS_IN_FRESH_ROOT=1 .ci/run"
  echo ".ci/run passes on a fresh Debian 12 root"
fi
