// SPDX-License-Identifier: GPL-3.0-or-later
/* The C interface of the Pathwright core library (libpathwright).
 *
 * JSON commands go in through pw_call / pw_call_bytes and come back as JSON text. Every string
 * the library hands out (answers and error texts) belongs to the caller and is given back with
 * rd_string_free, never with free(). No entry lets an internal fault escape: it ends the call with
 * the text "the shared code hit a bug (a panic)". All strings are UTF-8. */
#ifndef PATHWRIGHT_H
#define PATHWRIGHT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PW_EXPORT __attribute__((visibility("default")))
#else
#define PW_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the command `command` with the JSON text `arguments` (NULL stands for {}).
 * Returns the answer as JSON text, or NULL on failure with a new error text in *error (when error
 * is not NULL; *error is left alone on success). */
PW_EXPORT char* pw_call(const char* command, const char* arguments, char** error);

/* As pw_call, and hands the command the `count` bytes at `bytes` as its file (NULL or 0 give an
 * empty file, which is not the same as none). The bytes are read in place and not kept. */
PW_EXPORT char* pw_call_bytes(const char* command, const char* arguments, const uint8_t* bytes,
                              size_t count, char** error);

/* Frees a string the library returned. NULL does nothing. */
PW_EXPORT void rd_string_free(char* text);

/* Receives the library's log lines: level 0 for a note, 1 for an error, and a NUL-terminated text
 * valid only during the call. May be called from any thread that is inside the library. */
typedef void (*pw_log_function)(int32_t level, const char* text);

/* Sets where the library's log lines go. The first function given stays; later calls change
 * nothing. */
PW_EXPORT void pw_set_log(pw_log_function log);

/* Receives the fraction of a long task done, from 0 to 1, on the thread that started it; `context`
 * is the pointer the caller handed in, passed back unchanged. */
typedef void (*pw_progress_function)(void* context, double fraction);

/* As pw_call, for a command that may take long: `progress` (may be NULL) receives the fraction
 * done of its long part, rising, on the calling thread and only before this returns, 1.0 last.
 * A command with nothing long to do never calls it. maps.add and img.inspect report the
 * unpacking of a zipped map bundle. */
PW_EXPORT char* pw_call_progress(const char* command, const char* arguments,
                                 pw_progress_function progress, void* context, char** error);

/* Packs a map bundle into one Garmin IMG container. `arguments` is {"bundle": the record
 * img.inspect answered, "output": the path to write}. Answers {"image": ...}, or a failure record
 * when the bundle cannot be packed; NULL with *error set for bad arguments. `progress` may be
 * NULL; it is called only before this returns, 1.0 last. */
PW_EXPORT char* pw_img_build(const char* arguments, pw_progress_function progress, void* context,
                             char** error);

/* Road maps: a Garmin map opened for routing by car (an IMG container or a map folder). A handle
 * lives from rd_map_open until rd_map_close. Calls on one handle may come from several threads at
 * once: routes on one map take turns inside the library, the other entries answer without waiting
 * for them, and a close while a call runs takes effect when that call ends. Every entry refuses
 * NULL and closed handles. */
typedef struct RDMap RDMap;

/* A position in degrees. */
typedef struct RDPoint {
    double lat;
    double lon;
} RDPoint;

/* A routed leg. `line` holds `count` points and belongs to the leg until rd_leg_free. The same
 * record is what a router callback of the trip planner fills. */
typedef struct RDLeg {
    double metres;  /* along the roads */
    double seconds; /* driving time at the road classes' speeds */
    RDPoint* line;
    uint64_t count;
    RDPoint from; /* where the route leaves the requested start, on the road */
    RDPoint to;   /* where it reaches the requested end */
    double fromOffRoadMetres;
    double toOffRoadMetres;
} RDLeg;

#ifdef __cplusplus
static_assert(sizeof(RDPoint) == 16, "RDPoint is two doubles");
static_assert(sizeof(RDLeg) == 80, "RDLeg is 80 bytes");
static_assert(offsetof(RDLeg, line) == 16 && offsetof(RDLeg, count) == 24 &&
                  offsetof(RDLeg, from) == 32 && offsetof(RDLeg, to) == 48 &&
                  offsetof(RDLeg, fromOffRoadMetres) == 64 &&
                  offsetof(RDLeg, toOffRoadMetres) == 72,
              "RDLeg's fields lie where the app side reads them");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(RDLeg) == 80, "RDLeg is 80 bytes");
#endif

/* Opens the map at `path` (UTF-8). NULL on failure, with a new error text in *error. */
PW_EXPORT RDMap* rd_map_open(const char* path, char** error);

/* The number of the map's tiles with routing data; 0 for a NULL or closed handle. */
PW_EXPORT uint64_t rd_map_tile_count(const RDMap* map);

/* Writes the map's bounds in degrees into each non-NULL pointer; nothing for a NULL handle. */
PW_EXPORT void rd_map_bounds(const RDMap* map, RDPoint* south_west, RDPoint* north_east);

/* Whether the point lies inside one of the map's tiles; false for a NULL handle. */
PW_EXPORT bool rd_map_covers(const RDMap* map, double lat, double lon);

/* The fastest route between two points: 0 found (the leg is filled), 1 no road near the start,
 * 2 no road near the end, 3 no way by road between them (the leg is untouched, no text), -1 the
 * call failed (a new error text in *error). Reads the tiles it needs and keeps them. */
PW_EXPORT int32_t rd_map_route(RDMap* map, RDLeg* leg, char** error, double start_lat,
                               double start_lon, double end_lat, double end_lon);

/* Frees a leg's points and sets line to NULL and count to 0; NULL or a freed leg do nothing. */
PW_EXPORT void rd_leg_free(RDLeg* leg);

/* Closes the map: later calls refuse the handle, and what it read is freed once no call is using
 * it. NULL does nothing. */
PW_EXPORT void rd_map_close(RDMap* map);

/* Works out a trip's missing legs (neighbouring stops without a leg that still fits them).
 * `arguments` is {"trip": the trip record, "map": the map's name (optional), "withDays": true to
 * have the days too (optional), "stopsByIndex": true to have each visit of those days as [the
 * place of its stop in the answer's stops, arrive, leave] (optional)}. Answers {"trip": the trip
 * with its legs worked out and in stop order, "offRoad": [[from stop id, to stop id], ...]}, the
 * pairs that found no road and became straight legs, and with "withDays" "days": the worked
 * trip's days as trip.days answers them "withoutLines" (each with its "stretches"); NULL with
 * *error set for bad arguments.
 * pw_trip_calculate routes on `map`, naming its legs "map" ("" without one); a NULL map makes
 * every missing leg straight, and a closed one fails. */
PW_EXPORT char* pw_trip_calculate(RDMap* map, const char* arguments, char** error);

/* A router of the trip planner, asked once per missing leg with the `context` handed in: returns
 * 0 for no road, 1 after filling `metres`, `seconds`, `line` and `count` of *leg (a NULL line is
 * an empty one), any other value for a failure, with an optional UTF-8 text in *error. The
 * library copies the line and the text at once and frees neither. */
typedef int32_t (*pw_trip_router_function)(void* context, RDPoint from, RDPoint to, RDLeg* leg,
                                           char** error);

/* As pw_trip_calculate with `router` asked for the legs, named "map" (no name without one); a
 * NULL router makes every missing leg straight. A router failure fails the call with its text,
 * or "the router failed" when it gave none. */
PW_EXPORT char* pw_trip_calculate_with(pw_trip_router_function router, void* context,
                                       const char* arguments, char** error);

/* A Garmin map opened for drawing, place search and profiles. Opaque; made by bm_map_open and
 * freed by bm_map_close. Its entries may be called from several threads at once; a closed handle
 * is refused ("the map is not open", or NULL for a tile). */
typedef struct BMMap BMMap;

/* Opens an IMG file or a map folder. NULL on failure, with a new error text in *error. */
PW_EXPORT BMMap* bm_map_open(const char* path, char** error);

/* Runs one method ("info", "categories", "index.step", "search", "profile") with JSON
 * arguments (NULL stands for {}). The JSON answer, or NULL with a new error text in *error. */
PW_EXPORT char* bm_map_call(BMMap* map, const char* method, const char* arguments, char** error);

/* The drawn Web Mercator tile z/x/y as bytes, their count in *length; NULL (length 0) when the
 * tile could not be made. Given back with bm_bytes_free. */
PW_EXPORT uint8_t* bm_map_tile(BMMap* map, uint8_t z, uint32_t x, uint32_t y, uint64_t* length);

/* Frees tile bytes; NULL or a length of 0 do nothing. */
PW_EXPORT void bm_bytes_free(uint8_t* bytes, uint64_t length);

/* Closes the map: later calls refuse the handle, and the map is freed once no call is using it.
 * NULL does nothing. */
PW_EXPORT void bm_map_close(BMMap* map);

#ifdef __cplusplus
}
#endif

#endif
