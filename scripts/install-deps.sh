#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test tools this machine lacks.
set -euo pipefail
packages=(cmake g++ make ninja-build libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
          clang libclang-rt-14-dev dpkg-dev file mandoc man-db valgrind time strace util-linux
          python3 lintian g++-mingw-w64-x86-64-posix googletest wine64 unzip tmux screen
          g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user-static acl attr e2fsprogs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
