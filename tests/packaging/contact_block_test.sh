#!/usr/bin/env bash
# kedra2's contact block file, as the configuration checks it: files that are
# not seven lines of printable bytes are refused with a message that says
# where; a file with every byte that C++ or CMake treat specially gives a
# header whose seven lines, compiled, are the file's lines byte for byte; and
# the project's own configuration stops at a wrong file.
#   contact_block_test.sh SOURCE_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1
cxx=$2
module=$source_dir/cmake/contact_block.cmake
source "$(dirname "$0")/common.sh"
seven='Name\nBox\nStreet\nCity\nCode\nVoice\nFax\n'

# Each case: a name, the file's bytes (printf format), the message expected.
refused=(
  "six lines|Name\nBox\nStreet\nCity\nCode\nVoice\n|holds 6 lines"
  "eight lines|${seven}Extra\n|holds more than 7 lines"
  "an empty line after the seventh|${seven}\n|holds more than 7 lines"
  "an empty file||holds 0 lines"
  "DOS line ends|Name\r\nBox\r\n|line 1, column 5: byte 0Dh is not printable"
  "a tab|Name\nBox\nStreet\tNo 1\n|line 3, column 7: byte 09h is not printable"
  "a byte from 80h up|Name\nBox\nStreet\nCity\nCode\nVoice\nFax \351\n|line 7, column 5: byte E9h"
  "DEL|\177\n|line 1, column 1: byte 7Fh"
  "a NUL|Na\000me\n|line 1, column 3: byte 00h"
)
for case in "${refused[@]}"; do
  IFS='|' read -r name bytes expected <<<"$case"
  printf "$bytes" >"$scratch/contact.txt"
  if out=$(cmake -DKEDRA_CONTACT_BLOCK="$scratch/contact.txt" -DHEADER="$scratch/h.h" -P "$module" 2>&1); then
    fail "$name: accepted"
  elif [[ $(tr -s ' \n' ' ' <<<"$out") != *"$expected"* ]]; then
    fail "$name: expected '$expected' in: $out"
  fi
done
out=$(cmake -DKEDRA_CONTACT_BLOCK="$scratch/none.txt" -DHEADER="$scratch/h.h" -P "$module" 2>&1) &&
  fail "a missing file: accepted"
[[ $out == *"no such file"* ]] || fail "a missing file: $out"

# Accepted: quotes, backslashes, CMake's list and variable syntax, a would-be
# trigraph, trailing blanks, an empty line, no line feed after the last line.
printf '%s\n' 'KEDRA "Stations" Ltd.; [Head office]' 'P.O. Box 12\n' '${CMAKE_SOURCE_DIR} @HEADER@' \
  'Town ??= Province \' '' 'Voice: +1 555 0100  ' >"$scratch/contact.txt"
printf '%s' 'Fax: (555) 0101' >>"$scratch/contact.txt"
if ! out=$(cmake -DKEDRA_CONTACT_BLOCK="$scratch/contact.txt" -DHEADER="$scratch/contact_block.h" \
  -P "$module" 2>&1); then
  fail "a file of seven printable lines was refused: $out"
else
  cat >"$scratch/print.cc" <<'EOF'
#include <cstdio>
#include "contact_block.h"
int main() {
  for (std::string_view line : kedra::kContactBlock)
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
}
EOF
  if ! out=$("$cxx" -std=c++20 -Wall -Wextra -Werror -I"$scratch" "$scratch/print.cc" -o "$scratch/print" 2>&1); then
    fail "the generated header does not compile: $out"$'\n'"$(cat "$scratch/contact_block.h")"
  else
    "$scratch/print" >"$scratch/printed.txt"
    cmp -s "$scratch/printed.txt" <(cat "$scratch/contact.txt"; echo) ||
      fail "the header's lines differ from the file's: $(diff "$scratch/contact.txt" "$scratch/printed.txt")"
  fi
fi

# The project's configuration stops at a wrong file, named relative to the
# directory cmake is run in.
printf 'Name\nBox\n' >"$scratch/short.txt"
if out=$(cd "$scratch" && cmake -S "$source_dir" -B "$scratch/project" -G Ninja -DKEDRA_TESTS=OFF \
  -DKEDRA_CONTACT_BLOCK=short.txt 2>&1); then
  fail "the project configured with a contact block of two lines"
elif [[ $(tr -s ' \n' ' ' <<<"$out") != *"$scratch/short.txt holds 2 lines"* ]]; then
  fail "configuring with a contact block of two lines: $out"
fi

((failures == 0)) || exit 1
echo "contact block: wrong files refused, bytes kept, configuration stopped"
