#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program as a user meets it: usage, statuses, error lines and the move from the
# earlier name, each run on fresh XDG folders and an empty process table.
set -u
program="$1"
fail=0
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fresh() {
  rm -rf "$scratch/home"
  mkdir -p "$scratch/home/data" "$scratch/home/state" "$scratch/home/config" "$scratch/home/proc"
  export XDG_DATA_HOME="$scratch/home/data" XDG_STATE_HOME="$scratch/home/state"
  export XDG_CONFIG_HOME="$scratch/home/config" PATHWRIGHT_PROC="$scratch/home/proc" HOME="$scratch/home"
}

# expect NAME STATUS STDOUT-FILE STDERR-FILE -- ARGS...
expect() {
  local name="$1" status="$2" out="$3" err="$4"
  shift 5
  fresh
  "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  local got=$?
  if [ "$got" != "$status" ]; then echo "FAIL $name: status $got, wanted $status"; fail=1; fi
  if ! cmp -s "$scratch/out" "$out"; then echo "FAIL $name: standard output"; diff "$out" "$scratch/out" | head -5; fail=1; fi
  if ! cmp -s "$scratch/err" "$err"; then echo "FAIL $name: standard error"; diff "$err" "$scratch/err" | head -5; fail=1; fi
}

fresh
"$program" --help >"$scratch/usage"
empty="$scratch/empty"; : >"$empty"
{ printf 'error: '; cat "$scratch/usage"; } >"$scratch/usage-error"
head -1 "$scratch/usage" | grep -qx 'Pathwright, for Garmin GPS (pathwright.app)' || { echo "FAIL first usage line"; fail=1; }

# A folder holding files named like the program's libraries is no reason to load them: started
# from it, the program still takes its own.
plant="$scratch/plant"
mkdir -p "$plant"
for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  echo "not a library" >"$plant/$needed"
done
(cd "$plant" && "$program" --help >/dev/null 2>"$scratch/plant-err") ||
  { echo "FAIL started from a folder of planted libraries: $(head -1 "$scratch/plant-err")"; fail=1; }
rm -rf "$plant"

expect "help" 0 "$scratch/usage" "$empty" -- --help
# A command needs neither the window's library nor Qt Gui, Widgets or Network, nor libarchive or
# libmtp before it reads an archive or looks for a unit; the loader lists every object it maps.
unwanted='file=([^ ]*/)?(libpathwright-window|libQt6Gui|libQt6Widgets|libQt6Network|libarchive|libmtp)[^ ]*'
for command in --help --diagnostics "--imginfo $scratch/none.img"; do
  fresh
  # shellcheck disable=SC2086
  LD_DEBUG=files "$program" $command >/dev/null 2>"$scratch/loaded"
  if grep -qE "$unwanted" "$scratch/loaded"; then
    echo "FAIL $command loads $(grep -oE "$unwanted" "$scratch/loaded" | sort -u | tr '\n' ' ')"
    fail=1
  fi
done
# --route runs in the route program, linked statically: the process maps no Qt library at all,
# nor libpathwright, ICU, expat or libstdc++; refused points print the usage through the command
# library as before.
unwanted='file=([^ ]*/)?(libQt6|libpathwright|libicu|libexpat|libstdc\+\+)[^ ]*'
for points in "45,7 45.1,7.1" "45,7 45.1,7.1 46,8"; do
  fresh
  # shellcheck disable=SC2086
  LD_DEBUG=files "$program" --route "$scratch/none.img" $points >/dev/null 2>"$scratch/loaded"
  if grep -qE "$unwanted" "$scratch/loaded"; then
    echo "FAIL --route loads $(grep -oE "$unwanted" "$scratch/loaded" | sort -u | tr '\n' ' ')"
    fail=1
  fi
done
printf 'error: The map cannot be used for planning: %s/none.img: not a Garmin map folder (no Info.xml in it)\n' "$scratch" >"$scratch/no-map"
expect "route on no map" 1 "$empty" "$scratch/no-map" -- --route "$scratch/none.img" 45,7 45.1,7.1
# Without the route program beside its libraries, the program routes on the command library, with
# the same answer.
lone="$scratch/lone"
mkdir -p "$lone/bin" "$lone/lib"
cp "$program" "$lone/bin/"
for library in "$(dirname "$program")"/../lib/*.so; do ln -s "$(realpath "$library")" "$lone/lib/"; done
fresh
LD_DEBUG=files "$lone/bin/pathwright" --route "$scratch/none.img" 45,7 45.1,7.1 >"$scratch/out" 2>"$scratch/loaded"
grep -qE 'file=([^ ]*/)?libpathwright-commands' "$scratch/loaded" || { echo "FAIL --route without the route program runs without the command library"; fail=1; }
fresh
"$lone/bin/pathwright" --route "$scratch/none.img" 45,7 45.1,7.1 >"$scratch/out" 2>"$scratch/err"
[ $? = 1 ] && [ ! -s "$scratch/out" ] && cmp -s "$scratch/err" "$scratch/no-map" || { echo "FAIL --route without the route program"; fail=1; }
# Without HOME, the folders come from the user database: that --route runs on the command library,
# with the same answer.
fresh
(unset HOME; LD_DEBUG=files "$program" --route "$scratch/none.img" 45,7 45.1,7.1 >/dev/null 2>"$scratch/loaded")
grep -qE 'file=([^ ]*/)?libpathwright-commands' "$scratch/loaded" || { echo "FAIL --route without HOME runs without the command library"; fail=1; }
# The earlier name's folders move first: that --route runs on the command library.
fresh
mkdir -p "$XDG_DATA_HOME/Trailhand"
LD_DEBUG=files "$program" --route "$scratch/none.img" 45,7 45.1,7.1 >/dev/null 2>"$scratch/loaded"
grep -qE 'file=([^ ]*/)?libpathwright-commands' "$scratch/loaded" || { echo "FAIL --route with the earlier name's folder left runs without the command library"; fail=1; }
[ -d "$XDG_DATA_HOME/Pathwright" ] && [ ! -e "$XDG_DATA_HOME/Trailhand" ] || { echo "FAIL --route moves the earlier name's folder"; fail=1; }
expect "help with more" 0 "$scratch/usage" "$empty" -- --help --device
# A first argument naming no command starts the window; without a display that is one clear
# line and status 1, never Qt's abort.
printf 'error: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); pathwright --help lists the commands\n' >"$scratch/no-display"
for name in "no arguments:" "a file first:route.gpx --device" "capitals:--HELP"; do
  # shellcheck disable=SC2086
  (unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
   expect "${name%%:*}" 1 "$empty" "$scratch/no-display" -- ${name#*:}; exit $fail) || fail=1
done
# The window's library needs neither Qt Network nor Qt Svg, libarchive nor libmtp: its first
# frame waits for none of them, and the network's library, too, comes on first use.
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
 fresh
 LD_DEBUG=files "$program" >/dev/null 2>"$scratch/window-loaded")
unwanted='file=([^ ]*/)?(libQt6Network|libQt6Svg|libpathwright-net|libarchive|libmtp)[^ ]*'
if ! grep -qE 'file=([^ ]*/)?libpathwright-window' "$scratch/window-loaded"; then
  echo "FAIL the window's start loads no window library"
  fail=1
elif grep -qE "$unwanted" "$scratch/window-loaded"; then
  echo "FAIL the window's start loads $(grep -oE "$unwanted" "$scratch/window-loaded" | sort -u | tr '\n' ' ')"
  fail=1
fi
expect "pull without folder" 1 "$empty" "$scratch/usage-error" -- --device-pull
expect "send without file" 1 "$empty" "$scratch/usage-error" -- --device-send
expect "course without file" 1 "$empty" "$scratch/usage-error" -- --device-send-course
expect "delete without name" 1 "$empty" "$scratch/usage-error" -- --device-delete
expect "sendmap without file" 1 "$empty" "$scratch/usage-error" -- --sendmap
expect "pullmap without name" 1 "$empty" "$scratch/usage-error" -- --pullmap
expect "convert without folder" 1 "$empty" "$scratch/usage-error" -- --convert a
expect "buildmap without output" 1 "$empty" "$scratch/usage-error" -- --buildmap a
expect "imginfo without file" 1 "$empty" "$scratch/usage-error" -- --imginfo
expect "route without points" 1 "$empty" "$scratch/usage-error" -- --route a b
expect "remember without file" 1 "$empty" "$scratch/usage-error" -- --remember

# The scripted runs are the program's own, never the command line's.
printf 'usage: --plantest <map.gmapi|.gmap|.img|map folder>\n' >"$scratch/plantest-usage"
expect "plantest without map" 1 "$scratch/plantest-usage" "$empty" -- --plantest

fresh
"$program" --diagnostics >"$scratch/out" 2>"$scratch/err"
[ $? = 0 ] && [ "$(wc -l <"$scratch/out")" = 6 ] && [ ! -s "$scratch/err" ] || { echo "FAIL diagnostics"; fail=1; }
grep -q "$XDG_STATE_HOME/Pathwright/Pathwright.log" "$scratch/out" || { echo "FAIL diagnostics names the log"; fail=1; }

# The earlier name's log and folder move before anything runs, for commands as for the rest.
fresh
mkdir -p "$XDG_STATE_HOME/Trailhand" "$XDG_DATA_HOME/Trailhand/Tracks" "$XDG_CONFIG_HOME/trailhand"
echo "earlier line" >"$XDG_STATE_HOME/Trailhand/Trailhand.log"
echo "[]" >"$XDG_DATA_HOME/Trailhand/Tracks/history.json"
echo '{"tileServer":"https://tiles.example/"}' >"$XDG_CONFIG_HOME/trailhand/local.trailhand.json"
"$program" --help >/dev/null
log="$XDG_STATE_HOME/Pathwright/Pathwright.log"
head -1 "$log" | grep -qx "earlier line" || { echo "FAIL the earlier log goes on"; fail=1; }
grep -q "Moved $XDG_DATA_HOME/Trailhand to $XDG_DATA_HOME/Pathwright for the new name" "$log" || { echo "FAIL move noted"; fail=1; }
grep -q "Copied 1 settings from local.trailhand to com.pathwright.mac" "$log" || { echo "FAIL copy noted"; fail=1; }
grep -q '"tileServer"' "$XDG_CONFIG_HOME/pathwright/com.pathwright.mac.json" || { echo "FAIL settings copied"; fail=1; }
[ -f "$XDG_DATA_HOME/Pathwright/Tracks/history.json" ] && [ ! -e "$XDG_DATA_HOME/Trailhand" ] || { echo "FAIL folder moved"; fail=1; }

exit $fail
