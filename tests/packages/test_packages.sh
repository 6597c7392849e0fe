#!/usr/bin/env bash
# The release's packages tested as their users use them, against the tables
# of this machine's own optimised build (build/optimised):
# - the x86-64 .deb passes lintian, is installed with apt-get, its five
#   programs are run from PATH and `man` finds their pages; it is then purged
#   and none of its files may be left;
# - the packaged README's links resolve, and the cluster recipe runs from
#   its installed place as its README says: copied, its runs listed, local.sh;
# - the arm64 .deb is unpacked with dpkg-deb and run under qemu-user;
# - each .tar.gz is unpacked, its programs may need no library at all: the
#   x86-64 ones run in a chroot that holds nothing but the program and a
#   snapshot, the arm64 ones under qemu-user with no aarch64 library to find;
# - the Windows .zip is unpacked into a fresh folder and run under Wine, and
#   its programs may need no library but Windows' own; its estados.exe reads
#   the snapshot as gzip, zstd and xz write it.
# Every run covers the example snapshot and a generated one: each tool's
# table, standard output, standard error and status, and estados-mapa's maps,
# sum and exports of those tables, byte for byte.
#
# usage: tests/packages/test_packages.sh   (after tools/make_packages.sh; as root)
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
packages=$source_dir/build/packages
reference_build=$source_dir/build/optimised
# Every package carries the version the reference build's programs give.
version=$("$reference_build/auxiliares/analisis/estados/mapa/estados-mapa" --version | sed -n 's/^estados-mapa //p')
deb=$packages/estados_${version}_amd64.deb
arm_deb=$packages/estados_${version}_arm64.deb
tarball=$packages/estados-${version}-Linux-x86_64.tar.gz
arm_tarball=$packages/estados-${version}-Linux-aarch64.tar.gz
zip=$packages/estados-${version}-win64.zip
tools=(perinc recinc recper recperinc)
export WINEDEBUG=-all

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

for package in "$deb" "$arm_deb" "$tarball" "$arm_tarball" "$zip"; do
  [[ -f $package ]] || {
    echo "no package $package (version $version): run tools/make_packages.sh first" >&2
    ls "$packages" >&2
    exit 1
  }
done

work=$(mktemp -d)
installed_here=no
cleanup() {
  if [[ $installed_here == yes ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq estados > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The snapshots: the shipped example and a generated one of every
# free-format feature, with CR LF line ends.
mkdir -p "$work/snapshots/example" "$work/snapshots/generated"
cp examples/orbitas.sal "$work/snapshots/example/orbitas.sal"
"$reference_build/tools/snapshot_generator" --bytes 2M --style hostile --crlf --seed 21 \
  --output "$work/snapshots/generated/orbitas.sal"

# Runs one installation's programs on every snapshot into folder $1: $2 is the
# launcher (empty, or the emulator's words, or "chroot"), $3 the folder of
# the four tools and $4 that of estados-mapa (both empty for PATH), $5 the
# programs' suffix (.exe or empty). With "chroot" each program is copied
# beside the snapshot and run with that folder as the root: nothing else is
# there, no C library, no /tmp, no /dev.
run_programs() {
  local out=$1 launcher=$2 tools_dir=$3 mapa_dir=$4 suffix=$5 estados_dir=${6-$4} snapshot program mapa estados
  local empty_root=no
  if [[ $launcher == chroot ]]; then
    empty_root=yes
  fi
  for snapshot in example generated; do
    mkdir -p "$out/$snapshot"
    cp "$work/snapshots/$snapshot/orbitas.sal" "$out/$snapshot/"
    if [[ $empty_root == yes ]]; then
      cp "$tools_dir"/{perinc,recinc,recper,recperinc} "$mapa_dir/estados-mapa" "$estados_dir/estados" "$out/$snapshot/"
      launcher="chroot $out/$snapshot"
      tools_dir=/ mapa_dir=/ estados_dir=/
    fi
    mapa=${mapa_dir:+$mapa_dir/}estados-mapa$suffix
    estados=${estados_dir:+$estados_dir/}estados$suffix
    for tool in "${tools[@]}"; do
      program=${tools_dir:+$tools_dir/}$tool$suffix
      for _ in 1 2 3; do
        (cd "$out/$snapshot" && set +e
         # shellcheck disable=SC2086 # the launcher is words
         $launcher "$program" > "$tool.stdout" 2> "$tool.stderr"
         echo $? > "$tool.status")
        # Wine's server now and then drops a program's connection before it
        # runs; such a run is made again, at most twice.
        grep -q '^wine client error' "$out/$snapshot/$tool.stderr" || break
        echo "($tool under Wine lost its connection to Wine's server: run again)" >&2
        rm -f "$out/$snapshot/$tool.sal"
      done
    done
    for _ in 1 2 3; do
      (cd "$out/$snapshot" && set +e
       rm -f perinc.svg all.svg twice.sal recperinc.npy recinc.csv
       cp recper.sal recper-again.sal  # a table is summed once a name
       # shellcheck disable=SC2086
       {
         $launcher "$mapa" --version; echo "status $?"
         $launcher "$mapa" map perinc.sal; echo "status $?"
         $launcher "$mapa" map -o all.svg recperinc.sal; echo "status $?"
         $launcher "$mapa" sum -o twice.sal recper.sal recper-again.sal; echo "status $?"
         $launcher "$mapa" export recperinc.sal; echo "status $?"
         $launcher "$mapa" export -o recinc.csv recinc.sal; echo "status $?"
       } > mapa.stdout 2> mapa.stderr)
      grep -q '^wine client error' "$out/$snapshot/mapa.stderr" || break
      echo "(estados-mapa under Wine lost its connection to Wine's server: run again)" >&2
    done
    # estados writes the four tables of one reading on two workers; they
    # must be the tools' own, byte for byte.
    for _ in 1 2 3; do
      (cd "$out/$snapshot" && set +e
       rm -rf counted && mkdir counted
       # shellcheck disable=SC2086
       {
         $launcher "$estados" count -o counted --jobs 2 orbitas.sal; echo "status $?"
         $launcher "$estados" check --jobs 2 orbitas.sal; echo "status $?"
       } > estados.stdout 2> estados.stderr
       for table in perinc recinc recper recperinc; do
         cmp -s "$table.sal" "counted/$table.sal" || echo "counted/$table.sal differs from the tool's" >> estados.stderr
       done)
      grep -q '^wine client error' "$out/$snapshot/estados.stderr" || break
      echo "(estados under Wine lost its connection to Wine's server: run again)" >&2
    done
    rm "$out/$snapshot/orbitas.sal"
    if [[ $empty_root == yes ]]; then
      rm "$out/$snapshot"/{perinc,recinc,recper,recperinc,estados-mapa,estados}
      tools_dir=$3 mapa_dir=$4 estados_dir=${6-$4}
    fi
  done
}

# Every file the README in folder $1 links to is there, beside it; $2 names the package.
links_resolve() {
  local unresolved=0 link
  while read -r link; do
    [[ -e $1/$link ]] || { echo "$2: the README links to $link, not in the package" >&2; unresolved=$((unresolved + 1)); }
  done < <(grep -oE '\]\([^)#:]+\)' "$1/README.md" | sed 's/^](//; s/)$//' | sort -u)
  if [[ $unresolved == 0 ]]; then
    pass "$2: every link of the packaged README resolves"
  else
    fail "$2: $unresolved links of the packaged README do not resolve"
  fi
}

# True when the programs in folder $1 need no library: no program
# interpreter (ld.so) and no shared library named.
statically_linked() {
  local program dynamic=0
  for program in "$1"/{perinc,recinc,recper,recperinc,estados-mapa,estados}; do
    if readelf -l "$program" | grep -q 'INTERP' || readelf -d "$program" | grep -q '(NEEDED)'; then
      echo "$program is linked dynamically:" >&2
      readelf -d "$program" | grep '(NEEDED)' >&2 || true
      dynamic=$((dynamic + 1))
    fi
  done
  [[ $dynamic == 0 ]]
}

# Compares the outputs in folder $2 with the reference's, naming package $1.
same_as_reference() {
  if diff -r "$work/reference" "$2" > "$work/difference" 2>&1; then
    pass "$1: the same bytes as the build's, on both snapshots"
  else
    fail "$1: differs from the build's:"
    head -20 "$work/difference" >&2
  fi
}

run_programs "$work/reference" "" "$reference_build/auxiliares/analisis/estados" \
  "$reference_build/auxiliares/analisis/estados/mapa" "" "$reference_build/auxiliares/analisis/estados/front"
for snapshot in example generated; do
  for tool in "${tools[@]}"; do
    [[ $(cat "$work/reference/$snapshot/$tool.status") == 0 ]] ||
      { echo "the reference build's $tool failed on the $snapshot snapshot" >&2; exit 1; }
  done
  [[ $(grep -c '^status 0$' "$work/reference/$snapshot/mapa.stdout") == 6 ]] ||
    { echo "the reference build's estados-mapa failed on the $snapshot snapshot's tables" >&2; exit 1; }
  [[ $(grep -c '^status 0$' "$work/reference/$snapshot/estados.stdout") == 2 &&
     ! -s $work/reference/$snapshot/estados.stderr ]] ||
    { echo "the reference build's estados failed on the $snapshot snapshot" >&2; exit 1; }
done

echo "== x86-64 .deb: lintian"
if lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1; then
  pass "lintian: no error and no warning"
else
  fail "lintian:"
fi
grep -v 'running with root privileges' "$work/lintian" || true

echo "== x86-64 .deb: its version"
deb_version=$(dpkg-deb -f "$deb" Version)
if [[ $deb_version == "$version" ]] && zcat "$reference_build/debian/changelog.gz" | head -1 | grep -qF "estados ($version)"; then
  pass ".deb's version $deb_version, the programs' and the changelog's"
else
  fail ".deb's version $deb_version, the programs' $version"
fi

echo "== x86-64 .deb: installed with apt-get"
if dpkg -s estados > /dev/null 2>&1; then
  echo "estados is installed already; it is purged first" >&2
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq estados > /dev/null
fi
installed_here=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/apt" 2>&1 ||
  { cat "$work/apt" >&2; fail "apt-get install"; exit 1; }
dpkg -L estados > "$work/package-files"
for program in "${tools[@]}" estados-mapa estados; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not on PATH from the package"
done
run_programs "$work/deb" "" "" "" ""
same_as_reference ".deb (amd64)" "$work/deb"
for program in "${tools[@]}" estados-mapa estados estados-count estados-check; do
  page=$(man -w "$program" 2> /dev/null || true)
  # The page's title line names the build (the footer shows what of it fits).
  if [[ $page == /usr/share/man/man1/$program.1.gz ]] && man -P cat "$program" 2> /dev/null | grep -q "^NAME" &&
     zcat "$page" | head -1 | grep -qF "\"estados $version\""; then
    pass "man $program finds $page, which names estados $version"
  else
    fail "man $program: found '${page}'"
  fi
done

doc=/usr/share/doc/estados
links_resolve "$doc" ".deb"

# The cluster recipe as its README tells: copied from its installed place
# into a study's folder, the runs listed, run on this machine with the
# installed programs; its sums are those of the runs' tables.
study=$work/study
cp -R "$doc/examples/cluster" "$study"
for run in one two; do
  mkdir -p "$work/runs/$run"
  cp "$work/snapshots/example/orbitas.sal" "$work/runs/$run/"
  echo "$work/runs/$run" >> "$study/runs.txt"
done
if (cd "$study" && ./local.sh -j 2 > "$work/recipe.out" 2>&1) &&
   cp "$work/deb/example/perinc.sal" "$work/perinc-again.sal" &&
   /usr/bin/estados-mapa sum -o "$work/twice.sal" "$work/deb/example/perinc.sal" "$work/perinc-again.sal" &&
   cmp -s "$study/sums/perinc.sal" "$work/twice.sal"; then
  pass "the cluster recipe runs from $doc/examples/cluster and sums the runs' tables"
else
  fail "the cluster recipe from $doc/examples/cluster:"
  cat "$work/recipe.out" >&2
fi

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq estados > /dev/null 2>&1 || fail "apt-get purge"
installed_here=no
left=0
while read -r path; do
  if [[ -e $path && ! -d $path ]] || [[ -d $path && $path == */estados* ]]; then
    echo "left after purging: $path" >&2
    left=$((left + 1))
  fi
done < "$work/package-files"
if [[ $left == 0 ]] && ! dpkg -s estados > /dev/null 2>&1; then
  pass ".deb purged, none of its $(wc -l < "$work/package-files") paths left"
else
  fail ".deb purged, $left of its paths left"
fi

echo "== arm64 .deb: unpacked, run under qemu-user"
[[ $(dpkg-deb -f "$arm_deb" Architecture) == arm64 ]] || fail "the arm64 .deb says $(dpkg-deb -f "$arm_deb" Architecture)"
dpkg-deb -x "$arm_deb" "$work/arm64-tree"
run_programs "$work/arm64" "qemu-aarch64 -L /usr/aarch64-linux-gnu" "$work/arm64-tree/usr/bin" "$work/arm64-tree/usr/bin" ""
same_as_reference ".deb (arm64)" "$work/arm64"

echo "== .tar.gz (x86-64): unpacked, each program run in a chroot holding nothing but it and a snapshot"
mkdir "$work/tar-tree"
tar -xzf "$tarball" -C "$work/tar-tree"
tar_bin=$work/tar-tree/estados-${version}-Linux-x86_64/bin
if statically_linked "$tar_bin"; then
  pass ".tar.gz (x86-64): every program linked statically"
else
  fail ".tar.gz (x86-64): a program needs shared libraries"
fi
run_programs "$work/tar" "chroot" "$tar_bin" "$tar_bin" ""
same_as_reference ".tar.gz (x86-64, in an empty chroot)" "$work/tar"
[[ -x $work/tar-tree/estados-${version}-Linux-x86_64/share/doc/estados/examples/cluster/local.sh ]] ||
  fail ".tar.gz (x86-64) holds no cluster recipe"

echo "== .tar.gz (arm64): unpacked, run under qemu-user with no aarch64 library to find"
mkdir "$work/arm-tar-tree" "$work/no-libraries"
tar -xzf "$arm_tarball" -C "$work/arm-tar-tree"
arm_tar_bin=$work/arm-tar-tree/estados-${version}-Linux-aarch64/bin
if statically_linked "$arm_tar_bin"; then
  pass ".tar.gz (arm64): every program linked statically"
else
  fail ".tar.gz (arm64): a program needs shared libraries"
fi
run_programs "$work/arm-tar" "qemu-aarch64 -L $work/no-libraries" "$arm_tar_bin" "$arm_tar_bin" ""
same_as_reference ".tar.gz (arm64)" "$work/arm-tar"

echo "== Windows .zip: unpacked into a fresh folder, run under Wine"
mkdir "$work/zip-tree"
(cd "$work/zip-tree" && unzip -q "$zip")
expected_top="CHANGELOG.md CITATION.cff LICENSE README.md README.txt docs estados-mapa.exe estados.exe examples licenses perinc.exe recinc.exe recper.exe recperinc.exe"
top=$(cd "$work/zip-tree" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [[ $top == "$expected_top" ]]; then
  pass ".zip holds at its top: $top"
else
  fail ".zip holds at its top: $top"
fi
expected_example="cluster maps maps/perinc.svg maps/recperinc.svg orbitas.sal"
example_files=$(cd "$work/zip-tree/examples" && find . -mindepth 1 -maxdepth 2 -not -path './cluster/*' -printf '%P\n' |
                LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[[ $example_files == "$expected_example" ]] || fail ".zip's examples/ holds: $example_files"
cmp -s "$work/zip-tree/examples/orbitas.sal" examples/orbitas.sal || fail ".zip's example snapshot differs from examples/orbitas.sal"
licenses=$(cd "$work/zip-tree/licenses" && ls | tr '\n' ' ' | sed 's/ $//')
[[ $licenses == "liblzma.txt zlib.txt zstd.txt" ]] || fail ".zip's licenses/ holds: $licenses"
links_resolve "$work/zip-tree" ".zip"
# README.txt for Windows' own editors: every line ends in CR LF.
if [[ -s $work/zip-tree/README.txt ]] && ! grep -qv $'\r$' "$work/zip-tree/README.txt"; then
  pass ".zip's README.txt has CR LF line ends"
else
  fail ".zip's README.txt has a line without CR LF"
fi
# Statically linked: nothing but Windows' own libraries is asked for.
for exe in "$work"/zip-tree/*.exe; do
  other=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
          grep -viE '^(kernel32|msvcrt|advapi32|user32|ntdll|ws2_32|shell32|bcrypt)\.dll$' || true)
  [[ -z $other ]] || fail "$(basename "$exe") needs $other"
done
wineboot --init > /dev/null 2>&1 || true
run_programs "$work/zip" "wine" "$work/zip-tree" "$work/zip-tree" ".exe"
same_as_reference ".zip (Windows x64, under Wine)" "$work/zip"
# The .zip's estados.exe reads what the real gzip (two members), zstd (two
# frames) and xz write, giving the tools' tables.
mkdir "$work/zip-compressed"
(cd "$work/zip-compressed" && snapshot=$work/snapshots/generated/orbitas.sal &&
 head -c 300000 "$snapshot" > a && tail -c +300001 "$snapshot" > b &&
 { gzip -c a; gzip -c b; } > s.gz && { zstd -qc a; zstd -qc b; } > s.zst && xz -c "$snapshot" > s.xz && rm a b)
for _ in 1 2 3; do
  wine "$work/zip-tree/estados.exe" --version > "$work/zip-compressed/version" 2>&1 || true
  grep -q '^wine client error' "$work/zip-compressed/version" || break
done
if grep -q '(compressed snapshots: gzip zstd xz)' "$work/zip-compressed/version"; then
  pass ".zip's estados.exe reads gzip, zstd and xz"
else
  fail ".zip's estados.exe --version: $(cat "$work/zip-compressed/version")"
fi
for compressed in s.gz s.zst s.xz; do
  for _ in 1 2 3; do
    rm -rf "$work/zip-compressed/out" && mkdir "$work/zip-compressed/out"
    status=0
    (cd "$work/zip-compressed" && wine "$work/zip-tree/estados.exe" count -o out --jobs 2 "$compressed" 2> errors) ||
      status=$?
    grep -q '^wine client error' "$work/zip-compressed/errors" || break
    echo "(estados under Wine lost its connection to Wine's server: run again)" >&2
  done
  same=yes
  for table in perinc recinc recper recperinc; do
    cmp -s "$work/zip/generated/$table.sal" "$work/zip-compressed/out/$table.sal" || same=no
  done
  if [[ $status == 0 && $same == yes ]]; then
    pass ".zip's estados.exe count $compressed: the tools' tables"
  else
    fail ".zip's estados.exe count $compressed: status $status, $(cat "$work/zip-compressed/errors"); the tools' tables: $same"
  fi
done

if [[ $failures -gt 0 ]]; then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "every package installs, runs and gives the build's bytes"
