// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/track_edit.h"

#include <array>
#include <utility>

#include "bridge/logged_call.h"
#include "track/edit_call.h"

namespace pathwright::kit {
namespace {

// Opens tracks in the core and asks it for the words and files of a trim, split or join. Opening
// sends the GPX bytes and gives an OpenTrack that owns the core's handle; the later calls read
// that handle through Handles, which also closes it when the owner goes. Files arrive as base64
// text and are strictly decoded before a caller gets bytes, a step the point editor shares through
// editedFile. The codecs tie each type to its JSON keys.
struct EditedFile {
    std::string data;
};
// The answer of track.split: the same "data" key as for a single file, but holding a list.
struct FilesAnswer {
    std::vector<std::string> data;
};
// Carries the bare handle from the decoder to open, which puts it into an OpenTrack. Nothing
// closes the track on behalf of this struct.
struct OpenedAnswer {
    std::uint64_t handle = 0;
    TrackEdit::Track track;
};

}  // namespace

template <>
struct Codec<EditedFile> {
    static EditedFile decode(const Json& value) {
        return {fields::required<std::string>(fields::object(value, "File"), "data")};
    }
};
template <>
struct Codec<FilesAnswer> {
    static FilesAnswer decode(const Json& value) {
        return {fields::required<std::vector<std::string>>(fields::object(value, "Files"), "data")};
    }
};
template <>
struct Codec<OpenedAnswer> {
    // The track sits under a key of its own here, so it is decoded as a field beside the handle.
    static OpenedAnswer decode(const Json& value) {
        const Json& o = fields::object(value, "Opened");
        return {fields::required<std::uint64_t>(o, "handle"),
                fields::required<TrackEdit::Track>(o, "track")};
    }
};

// Used by editedFile and split, so both report bad data in the same words. The command is copied
// into the failure, which therefore does not depend on the caller's view.
CoreFailure notBase64(std::string_view command) {
    return {std::string(command), "the shared code sent a file that is not base64"};
}

// Two stages can fail: the call, whose failure is passed on as it came, and the decoding, which
// gives a new failure naming the command.
CoreResult<TrackEdit::Bytes> editedFile(std::string_view command,
                                        const Bridge::Arguments& arguments) {
    auto answer = editAnswer<EditedFile>(command, arguments);
    if (!answer) return std::move(answer).error();
    auto bytes = TrackEdit::fromBase64(answer->data);
    if (!bytes) return notBase64(command);
    return std::move(*bytes);
}

namespace TrackEdit {
namespace {

// The 6-bit value of one base64 character: "A" is 0, "a" is 26, "0" is 52. Anything else gives -1,
// and that includes "=", so padding in a wrong place is refused by the caller's test for a
// negative value.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Turns each group of four characters into up to three bytes. "TWFu" has the values 19, 22, 5 and
// 46, which make 0x4D616E and so the bytes 4D, 61 and 6E. Empty text gives an empty file, not a
// refusal.
std::optional<Bytes> fromBase64(const std::string& text) {
    // Whole groups are required, which also keeps the reads of four characters below inside the
    // text.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    // Room for the unpadded size; padding makes the result one or two bytes shorter.
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // "=" counts as padding in the third or fourth place of the last group. Its value is
            // 0, so the other characters keep their places in the 24 bits.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;  // a letter after "="
            v[k] = sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Four 6-bit values fill 24 bits, first character highest. "TWE=" gives 0x4D6100, whose
        // hidden low byte is zero, and passes; "TWF=" gives 0x4D6140 and is refused, though its
        // two visible bytes would be the same.
        const std::uint32_t group =
            static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        // Bits the padding hides must be zero, so one file has one spelling.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        // A group has at least one byte. Each "=" takes one from the end, so "TQ==" gives just 4D.
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group & 0xFF));
    }
    return out;
}

// The core's handles of open tracks, which only this file sees.
struct Handles {
    static std::uint64_t of(const OpenTrack& track) { return track.handle_; }
    // A null track becomes handle 0 and is not left out, so each handle keeps the place of its
    // track: handles 5 and 9 with a null between them give 5, 0, 9. joinWords sends titles and
    // notes as lists beside this one.
    static std::vector<std::uint64_t> of(const std::vector<const OpenTrack*>& tracks) {
        std::vector<std::uint64_t> handles;
        handles.reserve(tracks.size());
        for (const OpenTrack* track : tracks) handles.push_back(track ? track->handle_ : 0);
        return handles;
    }
    // Sends nothing for 0, the handle of a track that was moved from. The command takes a list, so
    // the one handle is wrapped in a vector. The result is dropped because the destructor and move
    // assignment cannot answer it.
    static void close(std::uint64_t handle) {
        if (handle == 0) return;
        (void)loggedCall<JSONNull>("track.close",
                                   {{"handles", Bridge::value(std::vector{handle})}});
    }
};

// Taking the handle and leaving 0 keeps one owner, so the track is not closed a second time when
// the source goes.
OpenTrack::OpenTrack(OpenTrack&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), track_(std::move(other.track_)) {}

OpenTrack& OpenTrack::operator=(OpenTrack&& other) noexcept {
    // On self-assignment the lines below would close the track that this object goes on using.
    if (this != &other) {
        // Must come before the new handle is stored, or the old track would stay open in the core
        // with nothing left to close it.
        Handles::close(handle_);
        handle_ = std::exchange(other.handle_, 0);
        track_ = std::move(other.track_);
    }
    return *this;
}

OpenTrack::~OpenTrack() { Handles::close(handle_); }

CoreResult<OpenTrack> open(std::span<const std::uint8_t> gpx) {
    auto a = editAnswer<OpenedAnswer>("track.open", {}, gpx);
    if (!a) return std::move(a).error();
    // The owner is made as soon as the answer is known to be good. The constructor is private, and
    // open reaches it as a friend.
    return OpenTrack(a->handle, std::move(a->track));
}

// Takes the same handle and bounds as trim but answers words, not a file, and needs no name.
CoreResult<Words> trimWords(const OpenTrack& track, std::int64_t first, std::int64_t last) {
    return editAnswer<Words>("track.trimWords", {{"handle", Bridge::value(Handles::of(track))},
                                                 {"first", Bridge::value(first)},
                                                 {"last", Bridge::value(last)}});
}

// The names go along here as they do in split, so words and files can be asked for with the same
// arguments.
CoreResult<Words> splitWords(const OpenTrack& track, std::int64_t at,
                             const std::vector<std::string>& names) {
    return editAnswer<Words>("track.splitWords", {{"handle", Bridge::value(Handles::of(track))},
                                                  {"at", Bridge::value(at)},
                                                  {"names", Bridge::value(names)}});
}

// The tracks are borrowed for the call: their handles are read, and the objects stay with the
// caller.
CoreResult<Words> joinWords(const std::vector<const OpenTrack*>& tracks,
                            const std::vector<std::string>& titles,
                            const std::vector<std::string>& notes) {
    return editAnswer<Words>("track.joinWords", {{"handles", Bridge::value(Handles::of(tracks))},
                                                 {"titles", Bridge::value(titles)},
                                                 {"notes", Bridge::value(notes)}});
}

// The result is a new file in memory. The open track keeps its handle and the points it was opened
// with.
CoreResult<Bytes> trim(const OpenTrack& track, std::int64_t first, std::int64_t last,
                       const std::string& name) {
    return editedFile("track.trim", {{"handle", Bridge::value(Handles::of(track))},
                                     {"first", Bridge::value(first)},
                                     {"last", Bridge::value(last)},
                                     {"name", Bridge::value(name)}});
}

// Answers the files in the order the core sent them. It decodes the list itself, since editedFile
// handles a single file.
CoreResult<std::vector<Bytes>> split(const OpenTrack& track, std::int64_t at,
                                     const std::vector<std::string>& names) {
    auto files =
        editAnswer<FilesAnswer>("track.split", {{"handle", Bridge::value(Handles::of(track))},
                                                {"at", Bridge::value(at)},
                                                {"names", Bridge::value(names)}});
    if (!files) return std::move(files).error();
    std::vector<Bytes> out;
    for (const auto& data : files->data) {
        auto bytes = fromBase64(data);
        // All or nothing: one file that does not decode drops those already decoded, so a caller
        // does not get part of a split.
        if (!bytes) return notBase64("track.split");
        out.push_back(std::move(*bytes));
    }
    return out;
}

// The handles go in the order of the given list, with 0 for a null track.
CoreResult<Bytes> join(const std::vector<const OpenTrack*>& tracks, const std::string& name) {
    return editedFile("track.join", {{"handles", Bridge::value(Handles::of(tracks))},
                                     {"name", Bridge::value(name)}});
}

// `what` serves twice, as an argument of the command and as the answer when the call fails, so the
// caller gets a name either way and has no failure to handle.
std::string defaultName(const std::optional<std::string>& base, const std::string& what) {
    return loggedCallOr<std::string>(
        "track.defaultName", {{"base", Bridge::value(base)}, {"what", Bridge::value(what)}}, what);
}

}  // namespace TrackEdit

// Writes the keys that decode reads below; the two must change together.
Json Codec<TrackEdit::Point>::encode(const TrackEdit::Point& p) {
    Json o = Json::object();
    fields::put(o, "lat", p.lat);
    fields::put(o, "lon", p.lon);
    fields::put(o, "km", p.km);
    fields::put(o, "time", p.time);
    return o;
}

TrackEdit::Point Codec<TrackEdit::Point>::decode(const Json& value) {
    const Json& o = fields::object(value, "Point");
    // Matched by position to lat, lon, km and time. The first three are plain doubles, so a
    // changed order here or in the struct would compile and mix them up. A point without a time
    // keeps it empty, which differs from a time of 0.
    return {fields::required<double>(o, "lat"), fields::required<double>(o, "lon"),
            fields::required<double>(o, "km"), fields::optional<double>(o, "time")};
}

// The points are encoded through the codec of Point, so a change to its keys changes this form
// too.
Json Codec<TrackEdit::Track>::encode(const TrackEdit::Track& t) {
    Json o = Json::object();
    fields::put(o, "name", t.name);
    fields::put(o, "points", t.points);
    fields::put(o, "km", t.km);
    return o;
}

TrackEdit::Track Codec<TrackEdit::Track>::decode(const Json& value) {
    const Json& o = fields::object(value, "Track");
    // The order follows the fields of Track: name, points, km.
    return {fields::required<std::string>(o, "name"),
            fields::required<std::vector<TrackEdit::Point>>(o, "points"),
            fields::required<double>(o, "km")};
}

Json Codec<TrackEdit::Row>::encode(const TrackEdit::Row& r) {
    // `km` is text in a row, unlike the number of the same name in a point or a track.
    return {{"tag", r.tag}, {"title", r.title}, {"text", r.text}, {"km", r.km}, {"cut", r.cut}};
}

TrackEdit::Row Codec<TrackEdit::Row>::decode(const Json& value) {
    const Json& o = fields::object(value, "Row");
    // The four strings are matched by position, so their order must follow the declaration of Row.
    return {fields::required<std::string>(o, "tag"), fields::required<std::string>(o, "title"),
            fields::required<std::string>(o, "text"), fields::required<std::string>(o, "km"),
            fields::required<bool>(o, "cut")};
}

Json Codec<TrackEdit::Tag>::encode(const TrackEdit::Tag& t) {
    Json o = Json::object();
    fields::put(o, "title", t.title);
    fields::put(o, "text", t.text);
    fields::put(o, "lat", t.lat);
    fields::put(o, "lon", t.lon);
    return o;
}

TrackEdit::Tag Codec<TrackEdit::Tag>::decode(const Json& value) {
    const Json& o = fields::object(value, "Tag");
    // Title and text, and likewise lat and lon, share a type, so the compiler would not notice if
    // either pair were swapped.
    return {fields::required<std::string>(o, "title"), fields::required<std::string>(o, "text"),
            fields::required<double>(o, "lat"), fields::required<double>(o, "lon")};
}

Json Codec<TrackEdit::Figure>::encode(const TrackEdit::Figure& f) {
    // The value is a string like its unit, so it passes through without number formatting here.
    return {{"value", f.value}, {"unit", f.unit}};
}

TrackEdit::Figure Codec<TrackEdit::Figure>::decode(const Json& value) {
    const Json& o = fields::object(value, "Figure");
    return {fields::required<std::string>(o, "value"), fields::required<std::string>(o, "unit")};
}

// One form serves the answers of trimWords, splitWords and joinWords, so a key changed here or in
// decode affects all three.
Json Codec<TrackEdit::Words>::encode(const TrackEdit::Words& w) {
    Json o = Json::object();
    fields::put(o, "band", w.band);
    fields::put(o, "bandRight", w.bandRight);
    fields::put(o, "rows", w.rows);
    fields::put(o, "breaks", w.breaks);
    fields::put(o, "figures", w.figures);
    fields::put(o, "strip", w.strip);
    fields::put(o, "stripText", w.stripText);
    fields::put(o, "tags", w.tags);
    fields::put(o, "cardTitle", w.cardTitle);
    fields::put(o, "cardFigures", w.cardFigures);
    fields::put(o, "cardText", w.cardText);
    fields::put(o, "button", w.button);
    fields::put(o, "beside", w.beside);
    fields::put(o, "problem", w.problem);
    fields::put(o, "order", w.order);
    return o;
}

// Fields are set by name, which keeps the many strings from being mixed up by position. A field
// added to the struct needs a line here and one in encode, or it keeps its default.
TrackEdit::Words Codec<TrackEdit::Words>::decode(const Json& value) {
    const Json& o = fields::object(value, "Words");
    TrackEdit::Words w;
    w.band = fields::required<std::string>(o, "band");
    w.bandRight = fields::required<std::string>(o, "bandRight");
    w.rows = fields::required<std::vector<TrackEdit::Row>>(o, "rows");
    w.breaks = fields::required<std::vector<std::string>>(o, "breaks");
    w.figures = fields::required<std::vector<TrackEdit::Figure>>(o, "figures");
    w.strip = fields::required<std::string>(o, "strip");
    w.stripText = fields::required<std::string>(o, "stripText");
    w.tags = fields::required<std::vector<TrackEdit::Tag>>(o, "tags");
    w.cardTitle = fields::required<std::string>(o, "cardTitle");
    w.cardFigures = fields::required<std::vector<TrackEdit::Figure>>(o, "cardFigures");
    w.cardText = fields::required<std::string>(o, "cardText");
    w.button = fields::required<std::string>(o, "button");
    w.beside = fields::required<std::string>(o, "beside");
    // These two may be missing. An absent list stays distinct from an empty one, so callers must
    // test for it before reading.
    w.problem = fields::optional<std::vector<std::string>>(o, "problem");
    w.order = fields::optional<std::vector<std::int64_t>>(o, "order");
    return w;
}

}  // namespace pathwright::kit
