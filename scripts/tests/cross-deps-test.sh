#!/usr/bin/env bash
# Tests the functions of scripts/lib/cross-deps.sh that decide what a run
# takes from the machine and from the cache: the source entries derived from
# the machine's own Debian entries, and the dependency prefix that counts as
# built only when every dependency in it is. Run by scripts/test.sh; needs no
# network and changes nothing outside a temporary folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ZUMEK_DEPS_CACHE=$tmp/cache
# shellcheck source=scripts/lib/cross-deps.sh
source "$repo/scripts/lib/cross-deps.sh"

failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# Source entries: stanza numbers count deb822 stanzas (comment blocks are not
# stanzas), one-line files count lines; other origins, source targets and
# repeated entries are left out.
cat >"$tmp/mirror.sources" <<'SRC'
# A header comment, then a blank line.

Types: deb
# a comment inside the stanza
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main contrib
SRC
cat >"$tmp/other.list" <<'SRC'
# one-line entries
deb [arch=amd64 signed-by=/k.gpg] file:/srv/mirror/debian bookworm main
deb file:/srv/vendor/apt stable main
SRC
actual=$(deb_src_entries <<IN
Debian|deb|$tmp/mirror.sources:2
Debian|deb|$tmp/mirror.sources:1
Debian|deb|$tmp/mirror.sources:1
Vendor|deb|$tmp/other.list:3
Debian|deb-src|$tmp/other.list:2
Debian|deb|$tmp/other.list:2
IN
)
check "source entries" "Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main contrib

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

deb-src [arch=amd64 signed-by=/k.gpg] file:/srv/mirror/debian bookworm main" "$actual"

# The dependency prefix, with the builds replaced by stand-ins that leave a
# file each and talk on both streams, as the real steps do.
dpkg-query() { echo 1.0; }
build_zlib() { echo "zlib noise"; echo "zlib log" >&2; touch "$2/zlib"; }
build_gtest() { echo "gtest noise"; touch "$2/gtest"; }
build_libzip() { touch "$2/libzip"; }
build_connector() { touch "$2/connector"; echo "connector failed" >&2; return 1; }

status=0
out=$(deps_prefix linux-i386 "gtest mariadb" 2>"$tmp/err") || status=$?
check "a failed build fails" 1 "$status"
check "a failed build prints no path" "" "$out"
check "a failed build keeps no prefix" "" "$(find "$tmp/cache" -mindepth 1 -maxdepth 1 -name 'linux-i386-*')"
grep -q "connector failed" "$tmp/err" || check "the failed step's log is shown" "connector failed" "$(cat "$tmp/err")"

build_connector() { touch "$2/connector"; }
out=$(deps_prefix linux-i386 "gtest mariadb" 2>/dev/null)
check "a built prefix is the only output" "$(find "$tmp/cache" -mindepth 1 -maxdepth 1 -name 'linux-i386-*')" "$out"
check "a built prefix holds every dependency" "connector gtest zlib" "$(find "$out" -mindepth 1 -maxdepth 1 ! -name '.*' -printf '%f\n' | sort | tr '\n' ' ' | sed 's/ $//')"
[ -f "$out/.complete" ] || check "a built prefix is marked complete" "$out/.complete" ""

build_gtest() { echo "must not rebuild" >&2; return 1; }
again=$(deps_prefix linux-i386 "gtest mariadb" 2>/dev/null)
check "a complete prefix is reused" "$out" "$again"

if command -v shellcheck >/dev/null; then
  (cd "$repo" && shellcheck -x scripts/*.sh scripts/lib/*.sh scripts/tests/*.sh scripts/mariadb-server scripts/wine64-run) ||
    failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "cross-deps-test: $failures failure(s)" >&2
  exit 1
fi
echo "cross-deps-test: passed"
