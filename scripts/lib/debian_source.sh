# SPDX-License-Identifier: MIT
# Sourced by windows.sh and web.sh, which compile some libraries themselves
# (GLFW, GLEW, Dear ImGui) from Debian's own source packages: apt in a
# folder of its own, whose sources are the system's deb entries turned into
# deb-src ones (the system's own sources stay as they are).

# debian_source_apt DIR: makes DIR/ (an absolute path) that apt's lists, cache and sources,
# reads the lists, and sets apt_private, the options that make apt-get and
# apt-cache use them. An archive without sources only warns (DIR/update.log);
# debian_source_versions then says whether the packages were found.
debian_source_apt() {
  local dir=$1 f
  rm -rf "$dir"
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb[[:space:]]/deb-src /p' "$f"
  done >"$dir/sources.list.d/deb-src.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$dir/sources.list.d/$(basename "$f")"
  done
  apt_private=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$dir/sources.list.d"
               -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
               -o "APT::Sandbox::User=$(id -un)")
  apt-get -q "${apt_private[@]}" update >"$dir/update.log" 2>&1 || true
}

# debian_source_versions PACKAGE...: "name version" of each source package
# found, on one line; empty when none is.
debian_source_versions() {
  { apt-cache "${apt_private[@]}" showsrc "$@" 2>/dev/null || true; } |
    sed -n 's/^Package: //p; s/^Version: //p' | tr '\n' ' '
}

# debian_source_fetch DIR PACKAGE...: downloads and unpacks the source
# packages into DIR/ (the log in DIR/apt-source.log).
debian_source_fetch() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && apt-get -q "${apt_private[@]}" source "$@") >"$dir/apt-source.log" 2>&1
}
