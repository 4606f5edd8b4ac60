# Sourced by the scripts that build: configure_build DIR [cmake arguments...] configures the build folder.
# A new folder gets the Ninja generator, which starts the objects of a library while the libraries below
# it still compile; a folder made earlier keeps the generator it was made with.
configure_build() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake "${generator[@]}" -S . -B "$dir" "$@"
}
