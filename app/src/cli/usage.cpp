// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>

#include "cli/cli.h"

namespace pathwright::app {

// Builds the command-line help once and shares it. The text lives in a static local: the first
// call puts it together, later calls hand back the same string, and C++ makes that first build
// safe when several threads arrive at once. UsageError passes the same text to std::runtime_error,
// so a refused command line can carry the whole help in what().
const std::string& CLI::usage() {
    // Neighbouring literals are joined by the compiler before any + runs, so the text is five
    // pieces: three literals with the site's host between them, twice. Wrapping the host in
    // std::string is what makes each + a string concatenation. The description column is padded by
    // hand with spaces; pad by what is displayed, since the ellipsis takes one column but several
    // bytes in UTF-8. The last line has no newline, so whoever prints the text must end it.
    static const std::string text =
        "Pathwright, for Garmin GPS (" + std::string(productSiteHost) +
        ")\n"
        "The --device commands, --maps, --sendmap and --selftest work with a GPS over MTP "
        "(DriveSmart, Montana…) and with\n"
        "one that mounts as a USB drive (GPSMAP 276Cx, Oregon 300…); eject a drive in the file "
        "manager or the app before unplugging it.\n"
        "  --convert <in.gpx> <out-folder> [spacing-km] [--time <ISO8601>] [--handheld]   convert "
        "tracks to routes, one file per\n"
        "                                                  route; --handheld as for a handheld "
        "(few pins, parts of at most 50\n"
        "                                                  points, and a \"<name> track.gpx\" file "
        "per track)\n"
        "  --device                                        show the GPS, its storages and the "
        "files in their GPX folders\n"
        "  --device-pull <out-folder>                      copy every GPX file off the GPS\n"
        "  --device-send <file.gpx> [storage]              write a file into the GPX folder (of "
        "the named storage, e.g. \"SD Card\")\n"
        "  --device-delete <name.gpx> [storage]            delete a file from a GPX folder\n"
        "  --device-send-course <file.gpx> [name]          a watch: send the file's first track "
        "(or route) as a course\n"
        "  --device-tree                                   list the top of each storage and "
        "everything under its GPX folder\n"
        "  --maps                                          list the .img maps on every storage\n"
        "  --sendmap <file.img> [storage]                  check a Garmin map's header and put it "
        "in the map folder\n"
        "  --pullmap <name.img> [folder]                   copy a map off the GPS\n"
        "  --buildmap <map.gmapi|.gmap> <out.img>          pack a map bundle into one .img "
        "container\n"
        "  --imginfo <file.img>                            list what a .img container holds\n"
        "  --route <map.gmapi|.gmap|.img> <lat,lon>…      plan by car along the roads of a Garmin "
        "map on this computer, through\n"
        "                                                  the points: distance and driving time "
        "of each leg\n"
        "  --plantest <map.gmapi|.gmap|.img>               run the trip planner on that map as the "
        "PLAN tab does (in a scratch\n"
        "                                                  folder: the map, your trips and your "
        "map list are not touched)\n"
        "  --snapshot <out.png> [file.gpx] [live|drive|log|update] render the window (or the log "
        "window) to an image\n"
        "  --diagnostics                                   print what the log window shows above "
        "the log\n"
        "  --update-check                                  ask " +
        std::string(productSiteHost) +
        " (or PATHWRIGHT_VERSION_URL) for the newest Linux version\n"
        "  --install-update                                replace this copy with the newest "
        "version, as UPDATE in the window does\n"
        "  --selftest [storage] [map.img]                  send, rename and delete test routes on "
        "the GPS (on the named\n"
        "                                                  storage, e.g. \"Memory Card\"); with a "
        "map, send it and delete it too\n"
        "  --remember <file.gpx>...                        learn the lines of a trip's tracks, to "
        "check routes "
        "already on the GPS\n"
        "  --resend-waiting                                give routes the GPS has not imported a "
        "fresh file name\n"
        "\n"
        "Pathwright is free software under the GNU General Public License, version 3 or later "
        "(GPL-3.0-or-later), and comes with no warranty.";
    // A reference to the static string, not to a temporary: it stays valid after the call, until
    // static objects are destroyed at exit.
    return text;
}

// Takes no argument: the error does not say which option was wrong, only how the program is used.
// The base class keeps its own copy of the text, so what() does not depend on the static one.
CLI::UsageError::UsageError() : std::runtime_error(usage()) {}

}  // namespace pathwright::app
