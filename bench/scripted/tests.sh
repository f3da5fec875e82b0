#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long --plantest and --selftest take against the same work done without the app state:
# --plantest on a west-coast map built by mkgmap against --route through the same five places
# (the routing alone), and --selftest on a fixture handheld against the same sends and deletes
# by --device-send and --device-delete. Prints each mean and the app state's share of the run.
# Usage: bench/scripted/tests.sh [build/app/pathwright] [runs]
set -euo pipefail
program="$(realpath "${1:-build/app/pathwright}")"
runs="${2:-5}"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/setup)"; exit 1; }
command -v mkgmap >/dev/null || { echo "mkgmap is not installed (scripts/setup)"; exit 1; }
here="$(cd "$(dirname "$0")/../.." && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{config,data,state,runtime,tmp,map,files}
chmod 700 "$scratch/runtime"
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" TZ=UTC

# The map of the planner test's tests: one primary road through the five places, each stretch
# bent out at its middle to 1.25 times the straight line, a node every half kilometre.
python3 - "$scratch/map/west.osm" <<'PY'
import math, sys
towns = [(-33.9249, 18.4241), (-32.809, 17.889), (-32.089, 18.308), (-32.18, 18.889), (-29.664, 17.886)]
nodes, refs = [], []
def node(lat, lon):
    nodes.append(f'  <node id="{len(nodes) + 1}" lat="{lat:.6f}" lon="{lon:.6f}" version="1"/>')
    refs.append(f'<nd ref="{len(nodes)}"/>')
node(*towns[0])
for a, b in zip(towns, towns[1:]):
    km_lat, km_lon = 111.195, 111.195 * math.cos((a[0] + b[0]) / 2 * math.pi / 180)
    dx, dy = (b[1] - a[1]) * km_lon, (b[0] - a[0]) * km_lat
    length = math.hypot(dx, dy)
    mid = ((a[0] + b[0]) / 2 + 0.375 * dx / km_lat, (a[1] + b[1]) / 2 - 0.375 * dy / km_lon)
    for p, q in ((a, mid), (mid, b)):
        steps = math.ceil(0.625 * length / 0.5)
        for s in range(1, steps + 1):
            f = s / steps
            node(p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f)
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="bench">\n')
    out.write("\n".join(nodes) + '\n  <way id="1" version="1">' + "".join(refs))
    out.write('<tag k="highway" v="primary"/><tag k="name" v="N7"/></way>\n</osm>\n')
PY
(cd "$scratch/map" && mkgmap --route --net --index --gmapsupp west.osm >/dev/null 2>&1)
map="$scratch/map/gmapsupp.img"
stops="-33.9249,18.4241 -32.809,17.889 -32.089,18.308 -32.18,18.889 -29.664,17.886"

# A handheld as a drive, and the files its sends and deletes would be.
eval "$("$here/scripts/fake-unit" "$scratch/unit" handheld)"
python3 - "$scratch/files" <<'PY'
import sys
folder = sys.argv[1]
head = '<?xml version="1.0"?>\n<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1">\n'
def track(name, k=0):
    pts = "".join(f'<trkpt lat="{k * 0.05 + i * 0.002 - 32.95:.6f}" lon="{i * 0.0022 + 17.93:.6f}"></trkpt>\n' for i in range(200))
    return f"<trk><name>{name}</name><trkseg>\n{pts}</trkseg></trk>\n"
def route(name, n):
    pts = "".join(f'<rtept lat="{i * 0.01 - 32.95:.6f}" lon="{i * 0.011 + 17.93:.6f}"><name>{name} {i + 1:02d}</name></rtept>\n' for i in range(n))
    return f"<rte><name>{name}</name>\n{pts}</rte>\n"
files = {"one.gpx": route("one", 2), "one track.gpx": track("one")}
for k, x in enumerate("ABC"):
    files[f"{x}.gpx"] = route(x, 2)
    files[f"{x} track.gpx"] = track(x, k)
files["pair.gpx"] = route("pair 1", 3) + route("pair 2", 3)
files["split.gpx"] = route("split", 50)
for name, body in files.items():
    open(f"{folder}/{name}", "w").write(head + body + "</gpx>\n")
PY
cat >"$scratch/by-commands.sh" <<SH
set -e
cd "$scratch/files"
p="$program"
for f in one.gpx "one track.gpx"; do "\$p" --device-send "\$f" >/dev/null; done
for f in one.gpx "one track.gpx"; do "\$p" --device-send "\$f" >/dev/null; done
for f in one.gpx "one track.gpx"; do "\$p" --device-delete "\$f" >/dev/null; done
for f in A B C; do "\$p" --device-send "\$f.gpx" >/dev/null; "\$p" --device-send "\$f track.gpx" >/dev/null; done
for f in A B C; do "\$p" --device-delete "\$f.gpx" >/dev/null; "\$p" --device-delete "\$f track.gpx" >/dev/null; done
"\$p" --device-send pair.gpx >/dev/null; "\$p" --device-delete pair.gpx >/dev/null
"\$p" --device-send split.gpx >/dev/null; "\$p" --device-delete split.gpx >/dev/null
SH

# shellcheck disable=SC2086
hyperfine -N --warmup 1 --runs "$runs" --export-json "$scratch/plan.json" \
  -n "route (the routing alone)" "$program --route $map $stops" \
  -n "plantest" "$program --plantest $map" >/dev/null
hyperfine --warmup 1 --runs "$runs" --export-json "$scratch/unit.json" \
  -n "device-send and device-delete" "bash $scratch/by-commands.sh" \
  -n "selftest" "$program --selftest" >/dev/null

python3 - "$scratch/plan.json" "$scratch/unit.json" <<'PY'
import json, sys
print(f"{'run':<32}{'mean s':>9}{'± s':>8}{'× peer':>9}  app state's share (goal < 0.5)")
for path in sys.argv[1:]:
    peer, run = json.load(open(path))["results"]
    share = max(0.0, 1 - peer["mean"] / run["mean"])
    print(f"{peer['command']:<32}{peer['mean']:>9.3f}{peer['stddev']:>8.3f}{1:>9.2f}")
    print(f"{run['command']:<32}{run['mean']:>9.3f}{run['stddev']:>8.3f}{run['mean'] / peer['mean']:>9.2f}"
          f"  {share:.2f} " + ("met" if share < 0.5 else "MISSED"))
PY
