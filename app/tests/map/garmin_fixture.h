// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "map/projection.h"

namespace pathwright::map::test {

/// A motorway past a lake, a town and a fuel station, for mkgmap.
inline const char* lakeAndMotorwayOsm() {
    // The motorway runs along latitude 45.0 from 6.92 to 7.08. The lake spans 45.02 to 45.06 by
    // 6.96 to 7.04, its way naming node 10 twice to close the ring. Tests probe colours at fixed
    // coordinates, so moving a node means moving their probes too.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
<bounds minlat="44.9" minlon="6.9" maxlat="45.1" maxlon="7.1"/>
<node id="1" version="1" lat="45.0" lon="6.92"/>
<node id="2" version="1" lat="45.0" lon="7.08"/>
<node id="10" version="1" lat="45.02" lon="6.96"/>
<node id="11" version="1" lat="45.02" lon="7.04"/>
<node id="12" version="1" lat="45.06" lon="7.04"/>
<node id="13" version="1" lat="45.06" lon="6.96"/>
<node id="20" version="1" lat="44.98" lon="7.0"><tag k="place" v="town"/><tag k="name" v="Lakeside"/></node>
<node id="21" version="1" lat="44.99" lon="7.01"><tag k="amenity" v="fuel"/><tag k="name" v="Lake Fuel"/></node>
<way id="100" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="motorway"/><tag k="name" v="A1"/></way>
<way id="101" version="1"><nd ref="10"/><nd ref="11"/><nd ref="12"/><nd ref="13"/><nd ref="10"/><tag k="natural" v="water"/></way>
</osm>
)";
}

// Lower case has to be allowed for labels to come back as "Lakeside", the spelling the tests
// compare with.
inline std::vector<std::string> garminMapOptions() { return {"--code-page=1252", "--lower-case"}; }

struct GarminTileKey {
    int x = 0;
    int y = 0;
};

/// The tile holding a coordinate at a zoom.
inline GarminTileKey garminTileAt(double lat, double lon, int z) {
    const QPointF p = projection::project({lat, lon});
    const double s = 360.0 / std::exp2(z);
    // The projected world is 360 wide and its y grows northwards, while rows count from the north.
    // At zoom 10 a tile is 0.3515625 wide, so an x of 7 gives 187 / 0.3515625 = 531.9, column 531.
    return {static_cast<int>(std::floor((p.x() + 180) / s)),
            static_cast<int>(std::floor((180 - p.y()) / s))};
}

}  // namespace pathwright::map::test
