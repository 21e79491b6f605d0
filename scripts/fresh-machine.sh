#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two README commands on a fresh minimal Debian, as a new user meets
# them: builds SUITE (bookworm, trixie, ...) with debootstrap in a scratch
# folder, clones the commit under test into it, and there, with no DISPLAY,
# no XDG_RUNTIME_DIR and standard input from /dev/null,
#   1. as a user without root, before anything is installed: scripts/run.sh
#      must print the apt-get command and fail, having done nothing else;
#   2. as root: scripts/run.sh must install the run and headless sets only,
#      and leave its picture and animation (copied to build-fresh/SUITE/);
#   3. as root, on two cores (taskset -c 0,1): scripts/test.sh must pass,
#      and leave nothing in /tmp or /var/tmp.
# With --deb FILE, a Debian package of Glowfield (scripts/release.sh) is
# tried first, in the same fresh system, as a user installs it:
#   0. as root: apt-get install ./FILE, without the recommended packages,
#      pulls in what it needs; as the user,
#      glowfield started from the home folder on a private Xvfb passes the
#      start-up and picture scenarios, man glowfield shows the manual page,
#      and the installed metainfo validates with the system's appstream;
#      apt-get remove leaves none of its files, and the packages that came
#      with it go again, so that the steps above start from the system
#      debootstrap made.
# --deb-only stops after that.
# The system is taken down afterwards whatever happens: its processes
# stopped, its mounts undone, its folder deleted. Nothing is cached between
# runs, so a missing install step shows.
#
#   sudo bash scripts/fresh-machine.sh [--deb FILE [--deb-only]] SUITE
#
# Exit status: 0 all passed; 1 a project command failed; 3 the fresh system
# could not be made (not root, no debootstrap, archive unreachable).
# GLOWFIELD_FRESH_CPUS picks the two cores (default 0,1), and
# GLOWFIELD_FRESH_MIRROR another Debian mirror than this machine's.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

usage() { echo "usage: bash scripts/fresh-machine.sh [--deb FILE [--deb-only]] SUITE (bookworm, trixie, ...)" >&2; exit 2; }
deb= deb_only=
while [ $# -gt 1 ]; do
  case $1 in
    --deb) deb=$(realpath -e -- "$2") || usage; shift 2 ;;
    --deb-only) deb_only=1; shift ;;
    *) usage ;;
  esac
done
suite=${1:-}
[[ "$suite" =~ ^[a-z]+$ ]] || usage
[ -z "$deb_only" ] || [ -n "$deb" ] || usage

say() { echo "fresh-machine($suite): $*" >&2; }
cannot() { say "cannot make a fresh $suite system: $*"; exit 3; }

[ "$(id -u)" -eq 0 ] || cannot "debootstrap and chroot need root"
bash scripts/deps.sh fresh || cannot "the fresh set (debootstrap) could not be installed"
commit=$(git rev-parse --verify HEAD) || cannot "no commit to test in $repo"

# The archive this machine installs from: the first URIs (or deb line)
# that names Debian's main archive.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\/\{0,1\}\)\( .*\)\{0,1\}$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
[ -n "$mirror" ] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\/debian\/\{0,1\}\) .*/\2/p' \
                              /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1)
mirror=${GLOWFIELD_FRESH_MIRROR:-${mirror:-http://deb.debian.org/debian}}
security=${mirror%/debian*}/debian-security

out=$repo/build-fresh/$suite
rm -rf "$out"
mkdir -p "$out"
dir=$(mktemp -d "/var/tmp/glowfield-fresh-$suite.XXXXXX")
chmod 755 "$dir"
mounted=()

take_down() {
  local pid link m i
  # Whatever still runs inside (a stray Xvfb, a test), by its process id.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    link=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
    [ "$link" = "$dir" ] && kill -9 "$pid" 2>/dev/null
  done
  sleep 0.5
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    m=${mounted[$i]}
    umount "$m" 2>/dev/null || umount -l "$m" || say "could not unmount $m"
  done
  # Never delete through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$dir"; then
    say "left $dir in place: something is still mounted in it"
    return 1
  fi
  rm -rf --one-file-system "$dir"
}
trap take_down EXIT
trap 'say "FAILED: a step stopped at line $LINENO: $BASH_COMMAND"; exit 1' ERR

elapsed() { echo $(($(date +%s) - $1)); }
times=()
show_times() {
  local line
  for line in "${times[@]}"; do
    echo "  $line" >&2
  done
}

say "debootstrap $suite from $mirror into $dir"
t=$(date +%s)
if ! debootstrap --variant=minbase --include=git,ca-certificates "$suite" "$dir" "$mirror" >"$out/debootstrap.log" 2>&1; then
  tail -n 20 "$out/debootstrap.log" >&2
  cannot "debootstrap failed (log: $out/debootstrap.log)"
fi
times+=("debootstrap: $(elapsed "$t") s")

# The sources of a fresh installation: the release, its updates and its
# security fixes.
cat >"$dir/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true

for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$dir/$m"
  mount --bind "/$m" "$dir/$m"
  mounted+=("$dir/$m")
done

chroot "$dir" useradd --create-home --shell /bin/bash student
git clone --quiet --no-checkout "$repo" "$dir/home/student/glowfield"
git -C "$dir/home/student/glowfield" -c advice.detachedHead=false checkout --quiet --detach "$commit"
chroot "$dir" chown -R student:student /home/student/glowfield
say "testing $commit"

# in_at FOLDER USER COMMAND...: COMMAND in FOLDER of the fresh system as
# USER, with only what a login gives (no DISPLAY, no XDG_RUNTIME_DIR),
# standard input at its end; FOLDER ~ is USER's home. in_fresh runs it in
# the clone, in_home in the home folder.
in_at() {
  local at=$1 user=$2 home=/root
  shift 2
  [ "$user" = root ] || home=/home/$user
  [ "$at" != "~" ] || at=$home
  chroot --userspec="$user:$user" "$dir" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd "$0" && "$@"' "$at" "$@" </dev/null
}
in_fresh() { in_at /home/student/glowfield "$@"; }
in_home() { in_at "~" "$@"; }

# deb_check: step 0 (the header), its files listed in deb-files.txt. The
# scenarios come from this machine's build (build/tests/test_e2e), placed at
# the same path in the fresh system, beside the models it measures the
# picture by; only the package and the tools that drive it are installed.
deb_check() {
  local name before p leftover made metainfo section e2e=$repo/build/tests/test_e2e
  local tools=(xvfb xdotool imagemagick man-db appstream)
  # Each step said in the log; the first that fails ends the check (this
  # runs where set -e does not hold).
  step() { echo "+ $*"; "$@" || { echo "FAILED: $*"; return 1; }; }
  name=$(dpkg-deb -f "$deb" Package) || return 1
  bash "$repo/scripts/deps.sh" run headless test || return 1
  step cmake -S "$repo" --preset default >/dev/null || return 1
  step cmake --build "$repo/build" --target test_e2e >/dev/null || return 1
  chroot "$dir" dpkg-query -W -f='${Package}\n' | sort >"$out/packages-before.txt"
  dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's:/$::' | grep . >"$out/deb-paths.txt" || return 1
  before=$(while read -r p; do [ ! -e "$dir$p" ] || echo "$p"; done <"$out/deb-paths.txt")

  cp "$deb" "$dir/root/" || return 1
  step apt_fresh update || return 1
  # Without the recommended packages, which a plain apt-get install adds
  # (on Debian 13, GLFW's GTK decorations for Wayland, and with them
  # systemd): the package's own dependencies must be enough.
  step apt_fresh install -y --no-install-recommends "./$(basename "$deb")" || return 1
  chroot "$dir" dpkg -L "$name" >"$out/deb-files.txt" || return 1
  # Everything the program is linked to came with the package's
  # dependencies, before anything else is installed.
  step chroot "$dir" ldd /usr/lib/glowfield/bin/Glowfield | tee "$out/deb-ldd.txt"
  ! grep 'not found' "$out/deb-ldd.txt" || return 1
  [ "$(in_home student sh -c 'command -v glowfield')" = /usr/bin/glowfield ] || { echo "glowfield is not on the PATH"; return 1; }

  # The tools of the scenarios: an X server, xdotool, ImageMagick; man and
  # appstream, which read the manual page and the software-centre entry as
  # a user's system would; and the scenarios at the path they were built
  # for, from the shallowest folder of it that the fresh system lacks.
  chroot "$dir" dpkg-query -W -f='${Package}\n' | sort >"$out/packages-without-tools.txt"
  step apt_fresh install -y --no-install-recommends "${tools[@]}" || return 1
  # Everything they brought, which goes again by name: autoremove keeps what
  # an essential package suggests (bsdextrautils, which man-db pulls in).
  chroot "$dir" dpkg-query -W -f='${Package}\n' | sort | comm -13 "$out/packages-without-tools.txt" - \
    >"$out/packages-of-tools.txt"
  made=$repo
  while [ ! -e "$dir$(dirname "$made")" ]; do made=$(dirname "$made"); done
  [ ! -e "$dir$made" ] || { echo "$repo is in the fresh system already"; return 1; }
  mkdir -p "$dir$repo/build/tests" && cp -r "$repo/models" "$dir$repo/" && cp "$e2e" "$dir$e2e" || return 1
  chroot "$dir" chown -R student:student "$made" || return 1
  step in_home student env GLOWFIELD_E2E_BUILD_DIR=/home/student GLOWFIELD_E2E_PROGRAM=glowfield "$e2e" \
    --gtest_filter='E2eStartup.PrintsContextWindowAndModelLinesAndEscExitsWithZero:E2eStartup.WithoutADisplay*:E2ePicture.*' \
    || { cp -r "$dir$repo/build/failed-tests" "$out/" 2>/dev/null; return 1; }
  # man finds the page by its name, and shows it whole; the installed
  # software-centre entry validates with this release's appstream.
  in_home student env MANWIDTH=80 man -P cat glowfield >"$out/deb-man.txt" 2>&1 || { cat "$out/deb-man.txt"; return 1; }
  for section in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT 'EXIT STATUS' 'SEE ALSO'; do
    grep -qx "$section" "$out/deb-man.txt" || { cat "$out/deb-man.txt"; echo "man glowfield shows no $section"; return 1; }
  done
  echo "man glowfield: $(grep -c . "$out/deb-man.txt") lines"
  for metainfo in $(chroot "$dir" dpkg -L "$name" | grep '^/usr/share/metainfo/.*\.xml$'); do
    step in_home student appstreamcli validate --pedantic --no-net "$metainfo" | tee "$out/deb-appstream.txt" || return 1
    ! grep -q '^[EW]: ' "$out/deb-appstream.txt" || return 1
  done
  [ -s "$out/deb-appstream.txt" ] || { echo "the package installs no metainfo file"; return 1; }

  step apt_fresh remove -y "$name" || return 1
  # Only what another package owns (a shared folder such as
  # /usr/share/icons/hicolor) or what was there before may stay.
  leftover=$(while read -r p; do
               [ ! -e "$dir$p" ] || grep -qxF -- "$p" <<<"$before" || chroot "$dir" dpkg -S "$p" >/dev/null 2>&1 \
                 || echo "$p"
             done <"$out/deb-paths.txt")
  [ -z "$leftover" ] || { echo "left behind by apt-get remove:" $leftover; return 1; }
  # Back to the system as debootstrap made it, for the steps that follow.
  rm -rf "${dir:?}$made" "$dir/root/$(basename "$deb")"
  mapfile -t tools <"$out/packages-of-tools.txt"
  step apt_fresh purge -y "${tools[@]}" || return 1
  step apt_fresh autoremove -y --purge || return 1
  chroot "$dir" dpkg-query -W -f='${Package}\n' | sort >"$out/packages-after.txt"
  step diff "$out/packages-before.txt" "$out/packages-after.txt"
}

# apt_fresh ARGS...: apt-get as root in the fresh system.
apt_fresh() { in_home root env DEBIAN_FRONTEND=noninteractive apt-get -q "$@"; }

# fail_with LOG WHAT: the end of the log, and a failure.
fail_with() {
  echo "----- last lines of $1" >&2
  tail -n 60 "$1" >&2
  echo "-----" >&2
  say "FAILED: $2 (whole log: $1)"
  show_times
  exit 1
}

# 0. The package, as a user installs it.
if [ -n "$deb" ]; then
  t=$(date +%s)
  log=$out/deb.log
  deb_check >"$log" 2>&1 || fail_with "$log" "the package $(basename "$deb")"
  times+=("the package: installed, run, removed: $(elapsed "$t") s")
  say "the package: $(grep -c . "$out/deb-files.txt") files installed, the scenarios passed, none left after apt-get remove"
  if [ -n "$deb_only" ]; then
    say "passed; times:"
    show_times
    exit 0
  fi
fi

# 1. A user without root, nothing installed yet.
t=$(date +%s)
log=$out/run-as-user.log
if in_fresh student bash scripts/run.sh >"$log" 2>&1; then
  fail_with "$log" "scripts/run.sh as a user without root succeeded with nothing installed"
fi
grep -q '^  apt-get update && apt-get install .*libglfw3-dev' "$log" \
  || fail_with "$log" "scripts/run.sh as a user without root printed no apt-get command"
[ ! -e "$dir/home/student/glowfield/build" ] \
  || fail_with "$log" "scripts/run.sh as a user without root went on after naming the packages"
times+=("run.sh as a user, refused: $(elapsed "$t") s")
say "as a user: told to run $(grep -c 'apt-get install' "$log") apt-get command and stopped"

# 2. The run command as root: headless, the two pictures.
t=$(date +%s)
log=$out/run.log
in_fresh root bash scripts/run.sh >"$log" 2>&1 || fail_with "$log" "scripts/run.sh"
png=$(tail -n 2 "$log" | head -n1)
gif=$(tail -n 1 "$log")
for f in "$png" "$gif"; do
  [[ "$f" == /* ]] && [ -s "$dir$f" ] || fail_with "$log" "scripts/run.sh did not end with the path of a picture ($f)"
done
size=$(chroot "$dir" /usr/bin/identify -format '%wx%h' "$png")
frames=$(chroot "$dir" /usr/bin/identify "$gif" | wc -l)
[ "$size" = 640x480 ] || fail_with "$log" "the picture is $size, not 640x480"
[ "$frames" -ge 10 ] || fail_with "$log" "the animation has $frames frames"
cp "$dir$png" "$dir$gif" "$out/"
extra=$(chroot "$dir" dpkg-query -W -f='${Package} ${Status}\n' googletest libgtest-dev apitrace clang \
          libbenchmark-dev libtinyobjloader-dev libglm-dev 2>/dev/null | awk '/install ok installed/ { print $1 }' | xargs || true)
[ -z "$extra" ] || fail_with "$log" "scripts/run.sh installed test, fuzz or bench tools: $extra"
times+=("run.sh, headless, with its installs: $(elapsed "$t") s")
say "run.sh: $size picture, $frames-frame animation, in $out"

# 3. The test command on two cores.
t=$(date +%s)
log=$out/test.log
cpus=${GLOWFIELD_FRESH_CPUS:-0,1}
taskset -c "$cpus" /bin/true 2>/dev/null || cannot "taskset cannot pin to cores $cpus here"
in_fresh root taskset -c "$cpus" bash scripts/test.sh >"$log" 2>&1 || fail_with "$log" "scripts/test.sh"
times+=("test.sh on cores $cpus, with its installs: $(elapsed "$t") s")
# Nothing left in the fresh system's temporary folders but X's socket folder.
left=$(cd "$dir" && find tmp var/tmp -mindepth 1 -maxdepth 1 ! -name .X11-unix | xargs)
[ -z "$left" ] || fail_with "$log" "the commands left temporary files behind: $left"

say "passed; times:"
show_times
