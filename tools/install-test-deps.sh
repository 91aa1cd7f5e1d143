#!/usr/bin/env bash
# Installs the Debian packages the tests need, when they are missing:
# libvterm (terminal rendering), ImageMagick (a real decoder checks the images),
# groff (the manual pages are rendered with every warning on), clang with its
# libFuzzer and sanitizer run-times (the fuzz targets), mingw-w64 and Wine (the
# Windows build and its tests), lintian (Debian's checker passes the package),
# Debian's Python with Pillow and numpy, netpbm and file (the conversions the README and
# the manual pages give are run and checked, and haldup-fit and haldup-unfit,
# which run on netpbm and Pillow, on images the test makes with both and
# ImageMagick), Debian's cross compilers for
# arm64, i686 and s390x with qemu-user (the cross builds and their tests; the
# i686 compiler also builds the DOS programs), DOSBox, mtools and dosfstools
# (the DOS programs run in DOSBox, on mounted folders and on FAT images).
set -euo pipefail
need=()
dpkg -s libvterm-dev >/dev/null 2>&1 || need+=(libvterm-dev)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)  # a stand-in `convert` may be on PATH
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
dpkg -s libgtest-dev >/dev/null 2>&1 || need+=(libgtest-dev)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
dpkg -s groff-base >/dev/null 2>&1 || need+=(groff-base)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
dpkg -s g++-mingw-w64-x86-64-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
dpkg -s wine >/dev/null 2>&1 || need+=(wine)
dpkg -s wine64 >/dev/null 2>&1 || need+=(wine64)
dpkg -s mandoc >/dev/null 2>&1 || need+=(mandoc)  # the Windows package's manual pages as HTML, the DOS package's as text
dpkg -s lintian >/dev/null 2>&1 || need+=(lintian)
dpkg -s python3-pil >/dev/null 2>&1 || need+=(python3-pil)  # pulls in Debian's python3 (its zipfile writes the DOS package)
dpkg -s python3-numpy >/dev/null 2>&1 || need+=(python3-numpy)  # the odd-size test computes its references with it
dpkg -s netpbm >/dev/null 2>&1 || need+=(netpbm)
dpkg -s file >/dev/null 2>&1 || need+=(file)
dpkg -s dpkg-dev >/dev/null 2>&1 || need+=(dpkg-dev)  # dpkg-shlibdeps: the package's Depends
dpkg -s strace >/dev/null 2>&1 || need+=(strace)  # the shared-folder tests slow a run's calls
# The cross builds for arm64, 32-bit x86 and s390x, their tests run under qemu-user.
dpkg -s qemu-user >/dev/null 2>&1 || need+=(qemu-user)
for triple in aarch64-linux-gnu i686-linux-gnu s390x-linux-gnu; do
  dpkg -s "g++-$triple" >/dev/null 2>&1 || need+=("g++-$triple")
done
# The DOS programs' tests in DOSBox, and the FAT images some of them run on.
dpkg -s dosbox >/dev/null 2>&1 || need+=(dosbox)
dpkg -s mtools >/dev/null 2>&1 || need+=(mtools)
dpkg -s dosfstools >/dev/null 2>&1 || need+=(dosfstools)
if ((${#need[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
fi
