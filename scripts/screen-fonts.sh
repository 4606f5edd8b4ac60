#!/usr/bin/env bash
# Runs the screen tests (screen_tst_*) with more fonts than a plain Debian install has: those of
# fonts-droid-fallback, fonts-noto-mono and fonts-urw-base35, which image tools bring along and which
# change the fonts Qt falls back to. The packages are never installed: their files are unpacked into
# BUILD_DIR/fonts-extra/ and a fontconfig file of that folder (FONTCONFIG_FILE) reads the system's
# configuration with them added, for these test runs alone, so that other programs and tests on the
# machine keep the system's fonts.
# Usage: [BUILD_DIR=build] scripts/screen-fonts.sh [--fetch] [ctest arguments...]
# --fetch downloads the three packages (apt-get download) into that folder first; where they are not
# there, the script says so and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/configure.sh
build=${BUILD_DIR:-build}
folder=$(realpath -m "$build/fonts-extra")
packages=(fonts-droid-fallback fonts-noto-mono fonts-urw-base35)

if [ "${1:-}" = --fetch ]; then
  shift
  mkdir -p "$folder"
  (cd "$folder" && apt-get download "${packages[@]}")
fi
debs=()
for package in "${packages[@]}"; do
  found=("$folder/${package}"_*.deb)
  deb=${found[-1]}
  if [ ! -f "$deb" ]; then
    echo "screen-fonts.sh: no $package package in $folder (--fetch downloads it); the run is skipped."
    exit 0
  fi
  debs+=("$deb")
done

root=$folder/root
rm -rf "$root" "$folder/conf.d"
mkdir -p "$root" "$folder/conf.d" "$folder/cache"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
# The system's configuration files and those the packages link into /etc/fonts/conf.d, in one folder
# that fontconfig reads in the order of their names, as it reads /etc/fonts/conf.d.
for file in /etc/fonts/conf.d/*.conf; do
  ln -sf "$file" "$folder/conf.d/"
done
for link in "$root"/etc/fonts/conf.d/*.conf; do
  [ -e "$link" ] || [ -L "$link" ] || continue
  target=$(readlink "$link")
  case $target in
    /*) target=$root$target ;;
    *) target=$(dirname "$link")/$target ;;
  esac
  ln -sf "$target" "$folder/conf.d/$(basename "$link")"
done
sed -e "s|<include ignore_missing=\"yes\">conf.d</include>|<include ignore_missing=\"yes\">$folder/conf.d</include>|" \
    -e "s|<dir>/usr/share/fonts</dir>|<dir>/usr/share/fonts</dir><dir>$root/usr/share/fonts</dir>|" \
    -e "s|<cachedir>/var/cache/fontconfig</cachedir>|<cachedir>$folder/cache</cachedir>|" \
    /etc/fonts/fonts.conf >"$folder/fonts.conf"
if ! grep -q "$folder/conf.d" "$folder/fonts.conf" || ! grep -q "$root/usr/share/fonts" "$folder/fonts.conf"; then
  echo "screen-fonts.sh: /etc/fonts/fonts.conf has a form this script does not know." >&2
  exit 1
fi

use_runtime_folder "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target screen_tst_mainwindowlayout screen_tst_x11program screen_tst_logcolumns
echo "With the extra packages fontconfig gives sans-serif $(FONTCONFIG_FILE=$folder/fonts.conf fc-match -f '%{family[0]}' sans-serif)," \
  "monospace $(FONTCONFIG_FILE=$folder/fonts.conf fc-match -f '%{family[0]}' monospace)"
FONTCONFIG_FILE=$folder/fonts.conf ctest --test-dir "$build" -R '^screen_' --output-on-failure "$@"
