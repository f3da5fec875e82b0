#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long --snapshot takes for its main states, against --help of the same program (its start
# alone), on fresh folders and with no settle wait. Prints each mean and its ratio to --help.
# Usage: bench/scripted/snapshot.sh [build/app/pathwright] [runs]
set -euo pipefail
program="$(realpath "${1:-build/app/pathwright}")"
runs="${2:-10}"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/setup)"; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,state,runtime,tmp,out}
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
export PATHWRIGHT_SNAPSHOT_WAIT=0 TZ=UTC
out="$scratch/out"

hyperfine -N --warmup 1 --runs "$runs" --export-json "$scratch/times.json" \
  -n "help" "$program --help" \
  -n "unplugged" "$program --snapshot $out/unplugged.png" \
  -n "history table" "$program --snapshot $out/history.png history table" \
  -n "plan" "$program --snapshot $out/plan.png plan" \
  -n "log" "$program --snapshot $out/log.png log" >/dev/null

python3 - "$scratch/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["mean"]
goals = {"unplugged": 1.0, "history table": 2.0}
print(f"{'state':<15}{'mean s':>9}{'± s':>8}{'× --help':>10}  goal")
for r in results:
    goal = goals.get(r["command"])
    verdict = "" if goal is None else (f"< {goal:g} s " + ("met" if r["mean"] < goal else "MISSED"))
    print(f"{r['command']:<15}{r['mean']:>9.3f}{r['stddev']:>8.3f}{r['mean'] / base:>10.1f}  {verdict}")
PY
