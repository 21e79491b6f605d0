#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# deps.sh while another apt holds apt's or dpkg's lock, with stand-ins on
# the PATH: id says root, nothing is installed, apt-get fails with apt's own
# lock message while the lock is held, and date and sleep keep a made-up
# clock, so that minutes of waiting take none. A real process holds the
# lock (fuser names it); deps.sh must wait for the lock, name that process,
# and install once it is free, or give up after its wait and say who held it.
#   bash tests/deps_lock.sh SOURCE_DIR
set -euo pipefail
src=$(realpath -- "$1")
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT

# The process that holds the lock, recognisable by its command line.
bash -c 'exec -a "apt-get install held-by-another-apt" sleep 600' &
holder=$!

bin=$work/bin
mkdir -p "$bin" "$work/lists" "$work/archives" "$work/dpkg"
touch "$work/lists/lock" "$work/archives/lock" "$work/dpkg/lock" "$work/dpkg/lock-frontend"
echo 0 >"$work/clock"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
stub id 'echo 0'
stub dpkg-query 'exit 1'
stub apt-cache 'exit 0'
stub apt-config "echo \"lists='$work/lists/' archives='$work/archives/' status='$work/dpkg/status'\""
stub fuser "case \$1 in */lists/lock | */lock-frontend) echo $holder ;; esac"
stub date "cat '$work/clock'"
stub sleep "echo \$((\$(cat '$work/clock') + \$1)) >'$work/clock'"
# apt-get: apt's lists lock is held until the clock reads $work/free.lists,
# dpkg's until $work/free.dpkg. install waits for dpkg's lock as long as
# DPkg::Lock::Timeout says (on the clock), as apt does; update fails at once
# when its lock is held, as apt does.
cat >"$bin/apt-get" <<EOF
#!/bin/bash
echo "\$*" >>'$work/calls'
now=\$(cat '$work/clock')
timeout=0
for a in "\$@"; do case \$a in DPkg::Lock::Timeout=*) timeout=\${a#*=} ;; esac; done
case " \$* " in
  *" update "*) free=\$(cat '$work/free.lists') lock=$work/lists/lock ;;
  *) free=\$(cat '$work/free.dpkg') lock=$work/dpkg/lock-frontend
     if [ "\$now" -lt "\$free" ]; then
       now=\$(( free < now + timeout ? free : now + timeout ))
       echo "\$now" >'$work/clock'
     fi ;;
esac
if [ "\$now" -lt "\$free" ]; then
  echo "E: Could not get lock \$lock. It is held by process $holder (apt-get)" >&2
  exit 100
fi
EOF
chmod +x "$bin/apt-get"

failures=0
fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }
count() { grep -cE -- "$1" "$work/calls" || true; }

# check NAME LISTS DPKG PASS UPDATES INSTALLS NAMED: deps.sh run with apt's
# lists lock held until LISTS on the clock and dpkg's until DPKG. PASS is 1
# when it must succeed, 0 when it must give up and say the lock is still
# held; it must call update UPDATES times (+: more than once) and install
# INSTALLS times, always telling install to wait; NAMED is 1 when it must
# name the process that holds the lock, 0 when it must speak of no lock.
check() {
  local out status updates installs
  name=$1
  echo "$2" >"$work/free.lists"
  echo "$3" >"$work/free.dpkg"
  echo 0 >"$work/clock"
  : >"$work/calls"
  status=0
  out=$(PATH=$bin:$PATH LC_ALL=C bash "$src/scripts/deps.sh" run 2>&1 </dev/null) || status=$?
  if [ "$4" = 1 ]; then
    [ "$status" -eq 0 ] || fail "deps.sh failed (exit status $status)"
  else
    [ "$status" -ne 0 ] || fail "deps.sh succeeded with the lock held throughout"
    printf '%s\n' "$out" | grep -q 'still held' || fail "deps.sh did not say that the lock was still held"
  fi
  updates=$(count '(^| )update$')
  installs=$(count '(^| )install ')
  case $5 in
    +) [ "$updates" -gt 1 ] || fail "update was run $updates times, not tried again while its lock was held" ;;
    *) [ "$updates" -eq "$5" ] || fail "update was run $updates times, not $5" ;;
  esac
  [ "$installs" -eq "$6" ] || fail "install was run $installs times, not $6"
  [ "$(count 'DPkg::Lock::Timeout=[1-9][0-9]* install ')" -eq "$installs" ] \
    || fail "install was not told to wait for dpkg's lock (DPkg::Lock::Timeout)"
  if [ "$7" = 1 ]; then
    printf '%s\n' "$out" | grep -q "process $holder: apt-get install held-by-another-apt" \
      || fail "deps.sh did not name the process that held the lock"
  else
    ! printf '%s\n' "$out" | grep -qi 'lock' || fail "deps.sh spoke of a lock that nothing held"
  fi
  [ "$(cat "$work/clock")" -le 3600 ] || fail "deps.sh waited $(cat "$work/clock") s, more than an hour"
  if [ "$failures" -gt 0 ]; then
    echo "  deps.sh said:"; printf '%s\n' "$out" | sed 's/^/    /'
    echo "  apt-get was called with:"; sed 's/^/    /' "$work/calls"
    exit 1
  fi
}

#     NAME                              LISTS   DPKG    PASS UPDATES INSTALLS NAMED
check "no other apt"                    0       0       1    1       1        0
check "update waits for its lock"       45      0       1    +       1        1
check "install waits in apt itself"     0       120     1    1       1        0
check "update's lock held throughout"   100000  0       0    +       0        1
check "dpkg's lock held throughout"     0       100000  0    1       1        1

echo "deps.sh: waits for a held apt or dpkg lock, names its holder, and gives up after its wait saying so"
