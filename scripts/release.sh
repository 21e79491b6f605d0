#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Release: installs the release set and writes dist/ from the commit checked
# out, for the version that CMakeLists.txt's project() names:
#   glowfield_VERSION_amd64.deb          CPack's Debian package (named for the machine's
#                                        architecture), built with dpkg-buildflags'
#                                        hardening, and checked as a distribution
#                                        would: hardening-check, mandoc and groff,
#                                        appstreamcli, lintian --pedantic
#   Glowfield-VERSION-windows-x64.zip    scripts/windows.sh --package
#   glowfield-VERSION.html               the single-file page of scripts/web.sh --build
#   glowfield-VERSION-source.tar.gz      git archive of the commit
#   SHA256SUMS                           the sums of the files above
# Every date in them is the last commit's (SOURCE_DATE_EPOCH), no path of
# the clone ends up in them, and archives list their members in a fixed
# order, so that every clean clone of a commit writes the same bytes.
#
#   bash scripts/release.sh [PART...]           PART: deb zip html source (default: all four)
#   bash scripts/release.sh --check [PART...]   the same twice, from two clean clones of the
#                                               commit in two folders, compared byte for byte;
#                                               dist/ gets the first one's files
#
# A release is a commit's: a single run refuses a tree with changes that are
# not committed; --check leaves them out, as its clones have none.
# Exit status: 0 written (and, with --check, the same twice); 1 a part failed
# or the two runs differ; 3 a part's tools could not be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

say() { echo "release: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

check=
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(deb zip html source)
for part in "${parts[@]}"; do
  case $part in
    deb | zip | html | source) ;;
    *) echo "usage: bash scripts/release.sh [--check] [deb|zip|html|source]..." >&2; exit 2 ;;
  esac
done

version=$(sed -n 's/^project(Glowfield VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project(Glowfield VERSION ...) line"
grep -q "^## \[$version\] - [0-9]\{4\}-[0-9][0-9]-[0-9][0-9]$" CHANGELOG.md \
  || fail "CHANGELOG.md has no entry '## [$version] - YYYY-MM-DD' for the version that CMakeLists.txt names"

bash scripts/deps.sh release || { say "the release set could not be installed (reason above)"; exit 3; }
commit=$(git rev-parse --verify HEAD) || fail "no commit to release in $repo"
dirty=$(git status --porcelain --untracked-files=normal)

elapsed() { echo $(($(date +%s) - $1)); }

# ---------------------------------------------------------------- --check
if [ -n "$check" ]; then
  [ -z "$dirty" ] || say "changes that are not committed stay out: the runs are made from clean clones of $commit"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Two folders whose paths differ in length and in a space.
  clones=("$work/a/glowfield" "$work/second clone/glowfield-$version")
  for clone in "${clones[@]}"; do
    mkdir -p "$(dirname "$clone")"
    git clone --quiet --no-checkout "$repo" "$clone"
    git -C "$clone" -c advice.detachedHead=false checkout --quiet --detach "$commit"
  done
  for clone in "${clones[@]}"; do
    t=$(date +%s)
    say "run in $clone"
    status=0
    bash "$clone/scripts/release.sh" "${parts[@]}" || status=$?
    [ "$status" -ne 3 ] || exit 3
    [ "$status" -eq 0 ] || fail "the run in $clone failed (above)"
    say "run in $clone: $(elapsed "$t") s"
  done
  first=${clones[0]}/dist second=${clones[1]}/dist
  if ! diff <(cd "$first" && ls -A) <(cd "$second" && ls -A) >&2; then
    fail "the two runs wrote different files (above)"
  fi
  differ=()
  for f in "$first"/*; do
    name=$(basename "$f")
    cmp -s "$f" "$second/$name" || differ+=("$name")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    # What differs inside, as far as a listing shows it; both runs kept.
    kept=$repo/build-release-check
    rm -rf "$kept"
    mkdir -p "$kept"
    cp -r "$first" "$kept/first"
    cp -r "$second" "$kept/second"
    for name in "${differ[@]}"; do
      case $name in
        *.deb) list=(dpkg-deb -c) ;;
        *.zip) list=(unzip -lv) ;;
        *.tar.gz) list=(tar -tvzf) ;;
        *) list=() ;;
      esac
      if [ ${#list[@]} -gt 0 ]; then
        diff <("${list[@]}" "$first/$name" 2>&1) <("${list[@]}" "$second/$name" 2>&1) | head -n 20 >&2 || true
      fi
    done
    fail "NOT reproducible: ${differ[*]} differ between the two clones (both kept in $kept)"
  fi
  rm -rf "$repo/dist"
  cp -r "$first" "$repo/dist"
  say "reproducible: $(ls "$first" | wc -l) files byte-identical from two clones of $commit:"
  (cd "$repo/dist" && cat SHA256SUMS) >&2
  exit 0
fi

# ---------------------------------------------------------------- one run
if [ -n "$dirty" ]; then
  echo "$dirty" >&2
  fail "the tree has changes that are not committed (above); a release is made from a commit"
fi
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
dist=$repo/dist
rm -rf "$dist"
mkdir -p "$dist"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# What is not in this tree yet is named, not faked.
missing() { fail "$1 is not in this tree, so $2 cannot be made"; }

part_deb() {
  local build=$repo/build-release deb
  bash scripts/deps.sh run
  rm -rf "$build"
  mkdir -p "$build"
  # The release preset: Release without debug information, the clone's
  # path mapped away wherever the compiler would still write it (__FILE__,
  # assertions).
  { cmake --preset release && cmake --build --preset release &&
    (cd "$build" && cpack -G DEB -B "$build/cpack"); } >"$build/deb.log" 2>&1 \
    || { tail -n 30 "$build/deb.log" >&2; fail "the Debian package did not build (log: $build/deb.log)"; }
  # Named for this machine's architecture, as CPack names it (amd64 here).
  deb=glowfield_${version}_$(dpkg --print-architecture).deb
  [ -f "$build/cpack/$deb" ] || fail "CPack wrote no $deb (log: $build/deb.log)"
  cp "$build/cpack/$deb" "$dist/$deb"
  # Runtime libraries only: a development package is never a dependency.
  local depends
  depends=$(dpkg-deb -f "$dist/$deb" Depends)
  say "$deb depends on: $depends"
  if echo "$depends" | tr ',|' '\n\n' | grep -q -- '-dev\b'; then
    fail "$deb depends on a development package: $depends"
  fi
  deb_checks "$dist/$deb" "$build/unpacked"
}

# deb_checks DEB FOLDER: what a distribution asks of a package, on the files
# of DEB unpacked into FOLDER, each check's complaints shown.
deb_checks() {
  local deb=$1 tree=$2 features skip=() metainfo id launchable tags
  rm -rf "$tree"
  dpkg-deb -x "$deb" "$tree"
  # Hardened with every feature that this system's dpkg turns on for its
  # packages (Debian 12's has no branch protection, -fcf-protection).
  features=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --query-features hardening)
  awk '/^Feature: branch$/ { f = 1; next } /^Feature:/ { f = 0 } f && /^Enabled: yes$/ { on = 1 } END { exit !on }' \
    <<<"$features" || skip+=(--nocfprotection)
  hardening-check "${skip[@]}" "$tree/usr/lib/glowfield/bin/Glowfield" >&2 \
    || fail "the program is not hardened as dpkg-buildflags would have it (above)"
  # The manual page renders without a warning, by both of the formatters.
  mandoc -T lint "$tree/usr/share/man/man6/glowfield.6.gz" >&2 || fail "mandoc finds faults in glowfield(6) (above)"
  local groff_says
  groff_says=$(zcat "$tree/usr/share/man/man6/glowfield.6.gz" | groff -ww -z -man 2>&1) && [ -z "$groff_says" ] \
    || fail "groff warns on glowfield(6): $groff_says"
  # One software-centre entry, valid; it and the desktop entry name each
  # other: the entry's launchable is the desktop entry, named by its id.
  metainfo=$(ls "$tree"/usr/share/metainfo/*.metainfo.xml)
  [ "$(echo "$metainfo" | wc -l)" -eq 1 ] || fail "the package holds more than one metainfo file: $metainfo"
  local says
  says=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) && ! grep -q '^[EW]: ' <<<"$says" \
    || fail "appstreamcli finds errors or warnings in $(basename "$metainfo"): $says"
  id=$(sed -n 's:^ *<id>\(.*\)</id>$:\1:p' "$metainfo")
  launchable=$(sed -n 's:^ *<launchable type="desktop-id">\(.*\)</launchable>$:\1:p' "$metainfo")
  [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] && [ "$launchable" = "$id.desktop" ] \
    || fail "$(basename "$metainfo") names the id '$id' and the launchable '$launchable'"
  [ -f "$tree/usr/share/applications/$launchable" ] || fail "the package has no desktop entry $launchable"
  desktop-file-validate "$tree/usr/share/applications/$launchable" || fail "the desktop entry is not valid (above)"
  # lintian, pedantic: not one tag, and the overrides only where a tag is
  # not ours to mend.
  local status=0
  tags=$(lintian --pedantic --info --fail-on error,warning,info,pedantic "$deb" 2>&1) || status=$?
  # lintian's note on running as root is no tag.
  tags=$(grep -vx 'running with root privileges is not recommended!' <<<"$tags" || true)
  [ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian --pedantic has tags for $(basename "$deb") (status $status): $tags"
  say "$(basename "$deb"): hardening-check, mandoc, groff, appstreamcli, desktop-file-validate and lintian --pedantic: clean"
}

part_zip() {
  grep -q -- '--package' scripts/windows.sh || missing "scripts/windows.sh --package DIR" "the Windows zip"
  local zip=Glowfield-$version-windows-x64.zip status=0
  bash scripts/windows.sh --package "$dist" || status=$?
  [ "$status" -ne 3 ] || { say "the Windows zip's tools could not be had (reason above)"; exit 3; }
  [ "$status" -eq 0 ] || fail "scripts/windows.sh --package failed (above)"
  [ -f "$dist/$zip" ] || fail "scripts/windows.sh --package wrote no $zip"
}

part_html() {
  local page=build-web/single/glowfield.html status=0
  # Made anew, never an earlier build's.
  rm -f "$page"
  bash scripts/web.sh --build || status=$?
  [ "$status" -eq 0 ] || fail "scripts/web.sh --build failed (above)"
  [ -f "$page" ] || missing "the single-file page ($page, made by scripts/web.sh --build)" "glowfield-$version.html"
  cp "$page" "$dist/glowfield-$version.html"
}

part_source() {
  # git writes the commit's date on every member, in the tree's order;
  # gzip -n adds no name or date of its own.
  git archive --format=tar --prefix="glowfield-$version/" "$commit" | gzip -9n >"$dist/glowfield-$version-source.tar.gz"
}

times=()
for part in "${parts[@]}"; do
  t=$(date +%s)
  "part_$part"
  times+=("$part: $(elapsed "$t") s")
done

sums=$(cd "$dist" && sha256sum -- $(ls | LC_ALL=C sort))
echo "$sums" >"$dist/SHA256SUMS"
say "wrote $dist for $commit (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH):"
(cd "$dist" && ls -l) >&2
for line in "${times[@]}"; do
  echo "  $line" >&2
done
