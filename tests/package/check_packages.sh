#!/usr/bin/env bash
# Checks the packages that `cpack` made in BUILD-DIR: the Debian package's
# control fields; that it holds only programs, each with its compressed manual
# page and its bash completion, the copyright file and the changelog (and,
# for static PIEs, lintian's overrides); that lintian finds nothing in it;
# that the tarball holds the same files; and that the programs of both run
# once unpacked. Without lintian that check is skipped, unless
# GRAVLIN_REQUIRE_LINTIAN is set.
#
# Usage: check_packages.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:?usage: check_packages.sh BUILD-DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/gravlin_${version}_${arch}.deb
tgz=$build/gravlin-${version}-linux-$(uname -m).tar.gz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
check() { # check WHAT COMMAND...: counts COMMAND's success as WHAT's
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
field() { dpkg-deb -f "$deb" "$1"; }

for package in "$deb" "$tgz"; do
  [ -f "$package" ] || { echo "FAILED: no $package (run cpack in $build)"; exit 1; }
done

# The control file.
check "package name" test "$(field Package)" = gravlin
check "version $version" test "$(field Version)" = "$version"
check "architecture $arch" test "$(field Architecture)" = "$arch"
check "maintainer 'Name <address>'" grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)"
check "a one-line description" test -n "$(field Description | head -n 1)"
check "a long description" test "$(field Description | tail -n +2 | grep -c .)" -ge 2
check "the license named" grep -q 'MIT License' <<<"$(field Description)"

# The contents: everything owned by root, nothing but what ships.
listing=$scratch/listing
dpkg-deb -c "$deb" >"$listing"
check "every file owned by root" test -z "$(awk '$2 != "root/root"' "$listing")"
dpkg-deb -x "$deb" "$scratch/deb"
(cd "$scratch/deb" && find . -type f | sed 's|^\./||' | sort) >"$scratch/deb-files"
programs=$(sed -n 's|^usr/bin/||p' "$scratch/deb-files")
check "gravlin among the programs" grep -qx gravlin <<<"$programs"
# A program without an interpreter holds the C library, whose license must
# be named; one that is also of the shared kind is a static PIE.
holds_libc() { ! readelf -l "$scratch/deb/usr/bin/$1" | grep -q 'program interpreter'; }
static_pie() { holds_libc "$1" && readelf -h "$scratch/deb/usr/bin/$1" | grep -q 'Type: *DYN'; }
expected=$scratch/expected
static=0
pie=0
for program in $programs; do
  printf '%s\n' "usr/bin/$program" "usr/share/man/man1/$program.1.gz" \
    "usr/share/bash-completion/completions/$program"
  holds_libc "$program" && static=1
  static_pie "$program" && pie=1
done >"$expected"
printf '%s\n' usr/share/doc/gravlin/copyright usr/share/doc/gravlin/changelog.gz >>"$expected"
[ $pie = 1 ] && echo usr/share/lintian/overrides/gravlin >>"$expected"
sort -o "$expected" "$expected"
check "the files: $(tr '\n' ' ' <"$expected")" diff -u "$expected" "$scratch/deb-files"
copyright=$scratch/deb/usr/share/doc/gravlin/copyright
check "the copyright file ends with the license" \
  cmp -s "$source_dir/LICENSE" <(tail -n "$(wc -l <"$source_dir/LICENSE")" "$copyright")
if [ $static = 1 ]; then
  check "the copyright file names the C library's license" \
    grep -q 'GNU Lesser General Public License' "$copyright"
  check "the copyright file refers to the system's LGPL-2.1" \
    grep -q '/usr/share/common-licenses/LGPL-2.1' "$copyright"
  check "Built-Using names the C library's source" \
    grep -Eq '^glibc \(= [^ ]+\)$' <<<"$(field Built-Using)"
fi
changelog=$scratch/deb/usr/share/doc/gravlin/changelog.gz
check "changelog.gz is gzip" gzip -t "$changelog"
check "the changelog's entry is of version $version" \
  grep -q "^gravlin ($version) " <<<"$(zcat "$changelog")"

depends=$(field Depends)
for program in $programs; do
  binary=$scratch/deb/usr/bin/$program
  check "$program executable" test -x "$binary"
  check "$program has no .comment section" \
    test -z "$(readelf -S "$binary" | grep -F '.comment')"
  check "$program -version says $version" test "$("$binary" -version)" = "$program $version"
  # A static program needs no package; a dynamic one at least the C library's.
  if holds_libc "$program"; then
    check "no Depends for static $program" test -z "$depends"
  else
    check "$program's libraries in Depends" grep -q 'libc6' <<<"$depends"
  fi
  page=$scratch/deb/usr/share/man/man1/$program.1.gz
  check "$program.1.gz is gzip" gzip -t "$page"
  check "$program.1.gz formats without a warning" \
    test -z "$(zcat "$page" | groff -man -ww -z 2>&1)"
  check "$program's completion registers itself" \
    bash --norc --noprofile -c 'source "$1" && complete -p "$2" >/dev/null' _ \
    "$scratch/deb/usr/share/bash-completion/completions/$program" "$program"
done

# lintian, with the package's own overrides: no error and no warning.
if command -v lintian >/dev/null; then
  # Its status says little (a remark as root sets it), so its tags decide.
  lintian --no-cfg "$deb" >"$scratch/lintian" 2>&1 || true
  grep -E '^[EW]: ' "$scratch/lintian" >"$scratch/lintian-tags" || true
  sed 's/^/  lintian: /' "$scratch/lintian-tags"
  check "lintian: no errors or warnings" test ! -s "$scratch/lintian-tags"
elif [ -n "${GRAVLIN_REQUIRE_LINTIAN:-}" ]; then
  check "lintian installed" false
else
  echo "lintian: not installed, skipped"
fi

# Both packages' gravlin converts.
converts() {
  cmp -s <(printf '\001\002\003\004' | "$1" 2 2) <(printf 'P5\n2 2\n255\n\001\002\003\004')
}
check "the .deb's gravlin converts" converts "$scratch/deb/usr/bin/gravlin"

# The tarball: the same files under one folder, without the /usr prefix.
mkdir "$scratch/tgz"
tar -xzf "$tgz" -C "$scratch/tgz"
top=gravlin-${version}-linux-$(uname -m)
(cd "$scratch/tgz/$top" && find . -type f | sed 's|^\./|usr/|' | sort) >"$scratch/tgz-files"
check "the tarball holds the .deb's files" diff -u "$scratch/deb-files" "$scratch/tgz-files"
check "the tarball's gravlin converts" converts "$scratch/tgz/$top/bin/gravlin"

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
