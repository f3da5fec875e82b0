// SPDX-License-Identifier: GPL-3.0-or-later
/* The rd_ entries from plain C: NULL handles, a closed handle, and a leg freed twice. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "pathwright.h"

static int same(const char* what, const char* got, const char* expected) {
    if (got != NULL && strcmp(got, expected) == 0) return 1;
    fprintf(stderr, "%s: got %s, expected %s\n", what, got ? got : "(null)", expected);
    return 0;
}

int main(int argc, char** argv) {
    int ok = 1;
    char* error = NULL;
    RDLeg leg;
    RDPoint sw = {1, 2}, ne = {3, 4};
    RDMap* map = NULL;
    if (argc < 2) return 2;
    memset(&leg, 0, sizeof leg);

    /* NULL handles: zeros, nothing written, and the routing entry's own text. */
    ok &= rd_map_tile_count(NULL) == 0;
    ok &= !rd_map_covers(NULL, 45, 7);
    rd_map_bounds(NULL, &sw, &ne);
    ok &= sw.lat == 1 && ne.lon == 4;
    ok &= rd_map_route(NULL, NULL, &error, 45, 7, 45, 7) == -1;
    ok &= same("NULL map", error, "no map given");
    rd_string_free(error);
    error = NULL;
    rd_map_close(NULL);
    rd_leg_free(NULL);
    ok &= rd_map_open(NULL, &error) == NULL;
    ok &= same("NULL path", error, "no path given");
    rd_string_free(error);
    error = NULL;
    ok &= rd_map_open("\xff.img", &error) == NULL;
    ok &= same("not UTF-8", error, "the path is not UTF-8");
    rd_string_free(error);
    error = NULL;

    map = rd_map_open(argv[1], &error);
    if (map == NULL) {
        fprintf(stderr, "open: %s\n", error ? error : "(null)");
        return 1;
    }
    ok &= rd_map_tile_count(map) == 1;
    rd_map_bounds(map, &sw, NULL);
    ok &= sw.lat > 44 && sw.lat < 46 && sw.lon > 6 && sw.lon < 8;
    ok &= rd_map_route(map, NULL, &error, 45, 7, 45, 7) == -1;
    ok &= same("no leg", error, "nowhere to put the route");
    rd_string_free(error);
    error = NULL;
    ok &= rd_map_route(map, &leg, &error, NAN, 7, 45, 7) == -1;
    ok &= same("NaN", error, "the start is not a latitude and longitude on the earth");
    rd_string_free(error);
    error = NULL;
    /* The fixture's nine junctions make a network smaller than the router asks for, but the
       largest it has, so it routes on it: status 0, no text, a leg along the street. */
    ok &= rd_map_route(map, &leg, &error, 45, 7.005, 44.998, 7.005) == 0;
    ok &= error == NULL && leg.line != NULL && leg.count >= 2 && leg.metres > 100;
    rd_leg_free(&leg);
    ok &= leg.line == NULL;
    rd_map_close(map);

    /* The closed handle is refused by every entry. */
    ok &= rd_map_tile_count(map) == 0;
    ok &= !rd_map_covers(map, 45, 7.005);
    ok &= rd_map_route(map, &leg, &error, 45, 7, 45, 7) == -1;
    ok &= same("closed", error, "the map is not open");
    rd_string_free(error);
    rd_map_close(map);

    /* A leg with no points is freed as often as asked; the other fields stay. */
    leg.metres = 5;
    rd_leg_free(&leg);
    rd_leg_free(&leg);
    ok &= leg.metres == 5 && leg.line == NULL && leg.count == 0;
    if (!ok) return 1;
    puts("the rd_ entries work from C");
    return 0;
}
