# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the program with another shader pair.

# glowfield_pair_tree DIR VERT FRAG: makes DIR a tree that differs from this
# one only in its shader pair, so that the same binary, run from DIR/build,
# reads this tree's models through "../" and the pair VERT, FRAG. Each is a
# file, or REV:FILE for the file as revision REV has it.
glowfield_pair_tree() {
  local dir=$1 stage source
  mkdir -p "$dir/build"
  ln -s "$PWD/models" "$dir/models"
  for stage in vert frag; do
    if [ "$stage" = vert ]; then source=$2; else source=$3; fi
    case $source in
      *:*) git show "$source" >"$dir/phong.$stage" ;;
      *) cp "$source" "$dir/phong.$stage" ;;
    esac
  done
}
