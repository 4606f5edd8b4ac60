# Sourced by scripts/sanitize.sh: mesa_gl_driver prints the path of Mesa's software GL driver
# (swrast_dri.so) beside the libGLX_mesa that Qt's GLX integration loads, or fails when there is none.
# ldconfig lives in /sbin, outside an ordinary user's PATH, so it is looked for there too; the usual
# library folders come after the ones it lists, so that an ldconfig that lists nothing (or none at all)
# still finds the driver.
mesa_gl_driver() {
  local ldconfig folder
  local folders=()
  for ldconfig in "$(command -v ldconfig 2>/dev/null)" /sbin/ldconfig /usr/sbin/ldconfig; do
    [ -n "$ldconfig" ] && [ -x "$ldconfig" ] || continue
    while read -r folder; do
      folders+=("$folder")
    done < <("$ldconfig" -p 2>/dev/null | sed -n 's|.*=> \(/.*\)/libGLX_mesa\.so\.0$|\1|p')
    break
  done
  for folder in /usr/lib/*-linux-gnu* /lib/*-linux-gnu* /usr/lib64 /usr/lib /lib64 /lib; do
    [ -e "$folder/libGLX_mesa.so.0" ] && folders+=("$folder")
  done
  for folder in "${folders[@]}"; do
    if realpath -e "$folder/dri/swrast_dri.so" 2>/dev/null; then
      return 0
    fi
  done
  return 1
}
