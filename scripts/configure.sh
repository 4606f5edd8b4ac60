# Sourced by the scripts that build: configure_build DIR [cmake arguments...] configures the build folder,
# use_runtime_folder DIR (below) gives the build and the programs a runtime folder.
# A new folder gets the Ninja generator, which starts the objects of a library while the libraries below
# it still compile; a folder made earlier keeps the generator it was made with.
configure_build() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake "${generator[@]}" -S . -B "$dir" "$@"
}

# use_runtime_folder DIR: without a runtime folder of the user's (XDG_RUNTIME_DIR unset or empty), Qt warns
# at the start of every program and of every tool the build runs, and each program would pick a folder of
# its own. The scripts then give the build and the programs DIR/run instead: made with mode 0700, as Qt
# wants it, and the same on every run, so that the server's single-instance guard of two starts and the SCI
# emulator's link meet there. A runtime folder the user set is kept.
use_runtime_folder() {
  [ -n "${XDG_RUNTIME_DIR:-}" ] && return 0
  local folder
  folder=$(realpath -m "$1/run")
  (umask 077 && mkdir -p "$folder")
  chmod 700 "$folder"
  export XDG_RUNTIME_DIR=$folder
}
