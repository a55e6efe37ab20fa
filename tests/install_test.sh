#!/usr/bin/env bash
# The installed programs, as a user has them: installs the build into a
# scratch prefix (cmake --install) and unpacks the Debian package (cpack -G
# DEB, dpkg-deb -x), and runs each from a folder of its own with no kv.err
# and no KVDIR: the sample converts, a broken log gives its message and
# status, a quiet run prints nothing, the language server serves a session,
# every program answers --help and --version, a tree without catalogue stops
# with status 2 and one line, and the manual pages render; with LINKING
# static, the programs are linked as the build promises (none asks for the
# dynamic loader or a shared library).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR [static|shared]
set -u
build=$(realpath "$1")
src=$(realpath "$2")
linking=${3:-shared}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KVDIR
export TERM=dumb

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The text of a message of the shipped catalogue, filled with its arguments.
message() {
  local number=$1
  shift
  # shellcheck disable=SC2059  # the catalogue text is the format
  printf "$(sed -n "s/^$number //p" "$src/msg/messages.txt")" "$@"
}

# The converter's output for the sample, made in the build tree, to compare with.
mkdir "$work/reference"
cp "$src/sample/MYLOG.zr1" "$work/reference/"
(cd "$work/reference" && KVDIR=. "$build/bin/ri2vod" MYLOG >/dev/null 2>&1) ||
  fail "the build's own converter failed on the sample"

# A log with the unknown key Q in its only bike (line 6).
broken_log() {
  printf 'rev=1\r\n0 - 0 : 0 0 0 0 0 a1f\r\n1 0 0 0 0\r\n1 1 1 1 0 0 0\r\n0 0 0 0 0 0\r\n'
  printf '{I=1, n="B", Q=1}\r\n'
}

# Every check on the programs in BIN (an installed tree), named NAME.
check_tree() {
  local bin=$1 name=$2 here status
  here="$work/run-$name"
  mkdir "$here"
  cp "$src/sample/MYLOG.zr1" "$here/mylog.zr1"
  broken_log >"$here/broken.zr1"

  (cd "$here" && "$bin/ri2vod" mylog >out.txt 2>err.txt)
  status=$?
  [ "$status" = 0 ] || fail "$name: converting mylog: status $status: $(cat "$here/err.txt")"
  cmp -s "$here/mylog.zrb" "$work/reference/MYLOG.zrb" || fail "$name: mylog.zrb differs from the build's"

  rm -f "$here/mylog.zrb"
  (cd "$here" && "$bin/ri2vod" -q mylog >out.txt 2>err.txt)
  status=$?
  [ "$status" = 0 ] && [ ! -s "$here/out.txt" ] && [ ! -s "$here/err.txt" ] && [ -s "$here/mylog.zrb" ] ||
    fail "$name: quiet run: status $status, stdout '$(cat "$here/out.txt")', stderr '$(cat "$here/err.txt")'"

  (cd "$here" && "$bin/ri2vod" broken >out.txt 2>err.txt)
  status=$?
  [ "$status" = 1 ] || fail "$name: broken log: status $status, expected 1"
  grep -qF "$(message 311 6 3 Q)" "$here/err.txt" || fail "$name: broken log: stderr '$(cat "$here/err.txt")'"
  (cd "$here" && "$bin/zrbdump" --csv entries broken.zr1 >out.txt 2>err.txt)
  status=$?
  [ "$status" = 1 ] && [ ! -s "$here/out.txt" ] && grep -qF "$(message 311 6 3 Q)" "$here/err.txt" ||
    fail "$name: zrbdump on the broken log: status $status, stderr '$(cat "$here/err.txt")'"

  # The language server finds the installed catalogue and serves a session.
  lsp_frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
  { lsp_frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
    lsp_frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    lsp_frame '{"jsonrpc":"2.0","method":"exit"}'; } >"$here/session.txt"
  (cd "$here" && "$bin/zr1lsp" <session.txt >out.txt 2>err.txt)
  status=$?
  [ "$status" = 0 ] && grep -q '"hoverProvider":true' "$here/out.txt" && [ ! -s "$here/err.txt" ] ||
    fail "$name: zr1lsp session: status $status, stderr '$(cat "$here/err.txt")'"

  local program
  if [ "$linking" = static ]; then
    for program in ri2vod zr1save zr1edit zr1lsp kverr zrbdump; do
      LC_ALL=C readelf -lW "$bin/$program" | grep -q 'program interpreter' &&
        fail "$name: $program asks for the dynamic loader"
      LC_ALL=C readelf -dW "$bin/$program" | grep -q NEEDED &&
        fail "$name: $program needs shared libraries: $(readelf -dW "$bin/$program" | grep NEEDED)"
    done
  fi
  for program in ri2vod zr1save zr1edit zr1lsp kverr zrbdump; do
    "$bin/$program" --help >"$here/help.txt" 2>"$here/err.txt" && [ -s "$here/help.txt" ] &&
      [ ! -s "$here/err.txt" ] || fail "$name: $program --help"
    [ "$("$bin/$program" --version 2>&1)" = "$(printf '%s (RI2VOD) 1.06a\nbinary database revision 2' "$program")" ] ||
      fail "$name: $program --version: '$("$bin/$program" --version 2>&1)'"
  done
}

# A tree without its catalogue: status 2 and one line naming kv.err.
check_no_catalogue() {
  local root=$1 here="$work/run-nocat" status
  rm "$root/share/ri2vod/kv.err"
  mkdir "$here"
  broken_log >"$here/broken.zr1"
  (cd "$here" && "$root/bin/ri2vod" broken >out.txt 2>err.txt)
  status=$?
  [ "$status" = 2 ] || fail "no catalogue: status $status, expected 2"
  [ "$(grep -c kv.err "$here/err.txt")" = 1 ] && [ "$(tail -n 1 "$here/err.txt" | grep -c kv.err)" = 1 ] ||
    fail "no catalogue: stderr '$(cat "$here/err.txt")'"
  grep -qF "$root/share/ri2vod/kv.err" "$here/err.txt" || fail "no catalogue: the installed place is not named"
}

echo "== cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
for page in share/man/man1/ri2vod.1 share/man/man1/zrbdump.1 share/man/man1/zr1save.1 share/man/man1/zr1edit.1 \
            share/man/man1/zr1lsp.1 \
            share/man/man1/kverr.1 share/man/man5/zr1.5; do
  [ -f "$work/prefix/$page" ] || { fail "$page not installed"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/prefix/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  [ "$(MANWIDTH=80 man -l "$work/prefix/$page" 2>/dev/null | grep -c .)" -gt 10 ] || fail "$page renders empty"
done
check_tree "$work/prefix/bin" prefix

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack -G DEB failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
  dpkg-deb -x "$deb" "$work/deb" || fail "dpkg-deb -x failed"
  check_tree "$work/deb/usr/bin" deb
  check_no_catalogue "$work/deb/usr"
else
  fail "no .deb made"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install and package: all checks passed"
