#!/usr/bin/env bash
# zr1lsp with a real editor: headless Neovim (its built-in client, set up
# as the manual page says) on a broken log in code page 865, through
# lsp/nvim_test.lua. Its findings must be those ri2vod --check prints, and
# their places, the hover, the jump and the cleared diagnostics those of
# lsp/nvim_expected.txt. Status 77 (skipped) when there is no nvim.
# Usage: nvim_test.sh BIN_DIR SOURCE_DIR
set -u
bin=$(realpath "$1")
src=$(realpath "$2")
if ! command -v nvim >/dev/null 2>&1; then
  echo "SKIP: nvim is not installed (Debian package neovim)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/kv.err" "$work/"

# Bike 1 "Første" with an unknown key (line 6), bike 2 "Ærø" with its I=
# after the name (line 7), entry 1 with "Ærø" before its R= (line 10), entry
# 2 with a decimal comma and a bike that is not there (line 11).
{
  printf 'rev=1\r\n0 - 0 : 0 0 0 0 0 a1f\r\n2 1 1 2 0\r\n3 2 2 3 0 0 0\r\n0 0 0 0 0 0\r\n'
  printf '{I=1, n="F\x9brste", Q=1}\r\n{n="\x92r\x9b", I=2}\r\n{I=1, n="Rundt"}\r\n{I=1, n="Tur"}\r\n'
  printf '{I=1, D=(1994,5,1), \x92r\x9b R=(2,1,1,0), t=1800, l=12.5}\r\n'
  printf '{I=2, D=(1994,5,2), R=(9,1,1,0), t=1800, l=12,5}\r\n'
} >"$work/broken.zr1"
# A log of ASCII alone, which the test gives a bike named "Første".
{
  printf 'rev=1\r\n0 - 0 : 0 0 0 0 0 a1f\r\n0 1 0 0 0\r\n0 0 0 0 0 0 0\r\n0 0 0 0 0 0\r\n'
  printf '{I=1, n="Forste"}\r\n'
} >"$work/plain.zr1"

# Neovim's own files (the client's log among them) stay in the scratch folder.
export XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg" XDG_CACHE_HOME="$work/xdg"
(cd "$work" && KVDIR="$work" ZR1LSP="$bin/zr1lsp" LOG="$work/broken.zr1" PLAIN_LOG="$work/plain.zr1" RESULTS="$work/results.txt" \
  timeout 60 nvim --headless -u NONE -i NONE -n -c "luafile $src/lsp/nvim_test.lua" >"$work/nvim.out" 2>&1) ||
  true
if [ ! -s "$work/results.txt" ]; then
  echo "FAIL: Neovim wrote no results: $(cat "$work/nvim.out")"
  exit 1
fi
failures=0

# The findings, line, code and text, as the checker prints them (FILE:LINE:COL:
# CODE: text; COL left out for a finding about a whole line).
(cd "$work" && KVDIR="$work" "$bin/ri2vod" --check --check-all broken 2>&1 >/dev/null) |
  sed -n 's/^broken\.zr1:\([0-9]*\):\([0-9]*:\)\{0,1\} /finding \1: /p' | sort >"$work/check.txt"
grep '^finding ' "$work/results.txt" | sort >"$work/found.txt"
if [ ! -s "$work/check.txt" ] || ! diff -u "$work/check.txt" "$work/found.txt"; then
  echo "FAIL: the findings in Neovim are not those of ri2vod --check"
  failures=$((failures + 1))
fi

grep -v '^finding ' "$work/results.txt" >"$work/rest.txt"
if ! diff -u "$src/lsp/nvim_expected.txt" "$work/rest.txt"; then
  echo "FAIL: Neovim saw other places, hovers or jumps than expected"
  failures=$((failures + 1))
fi
if ! grep -q 'n="F'$'\x9b''rste"' "$work/plain.zr1"; then
  echo "FAIL: the log of ASCII alone was not saved in code page 865: $(od -c "$work/plain.zr1" | head -5)"
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "zr1lsp in Neovim: all checks passed"
exit $((failures > 0))
