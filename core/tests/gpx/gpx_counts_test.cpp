// SPDX-License-Identifier: GPL-3.0-or-later
// The counting scan answers as read() does, on the markup where a scan is easiest to get wrong and
// on many small damages of a real file: either it vouches for the same answer or it leaves it
// to read().
#include "gpx/gpx_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gpx/gpx_read.h"

namespace pathwright::core::gpx_read {
namespace {

// The tests hold counts(), scanCounts() and quickCounts() to the answer of read(). Both kinds of
// result are turned into one line of text, either "error" with its message or the numbers of
// routes, tracks and waypoints, so that a single string comparison covers success and failure
// alike. scanCounts() and quickCounts() may return nothing, which leaves the file to read() and is
// no failure in itself; what they do return has to match. Since a scan that declined everything
// would pass such checks, the tests also pin down or count how often an answer must come.
std::string recordsAnswer(std::string_view bytes) {
    const ReadResult r = read(bytes);
    if (!r) return "error " + r.error->text();
    return std::to_string(r.file->routes.size()) + " " + std::to_string(r.file->tracks.size()) +
           " " + std::to_string(r.file->waypoints.size());
}

// The order and the spacing must stay those of recordsAnswer(), because the strings are compared
// whole. An error compares by its text too, so the message has to be the same and not just the
// fact of failing.
std::string countsAnswer(const CountsResult& c) {
    if (!c) return "error " + c.error->text();
    return std::to_string(c.counts->routes) + " " + std::to_string(c.counts->tracks) + " " +
           std::to_string(c.counts->waypoints);
}

// A false scanned does not always mean broken markup: a doctype, a stylesheet instruction and a
// character reference in a position are legal XML that the scan still leaves to read().
struct Case {
    const char* label;
    std::string text;
    bool scanned;  // whether the scan itself should answer
};

// repeatedPoints further down is built from this string when the program starts. Globals of one
// source file are initialized in the order they are defined, so this one has to stay above it.
const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST(GpxCounts, AnswersAsReadOnMarkupOfEveryKind) {
    // Many cases come in pairs that differ in one detail, such as a prefix used inside the element
    // that binds it and the same prefix used after that element has closed. In the long cases
    // "Alpine pass road 12" takes 19 bytes, so the byte following it lies beyond the first sixteen
    // counted from the start of the text.
    const std::vector<Case> cases = {
        {"plain", declared + "<gpx><wpt lat=\"1\" lon=\"2\"/><rte/><trk/><trk></trk></gpx>", true},
        {"no declaration", "<gpx><rte><rtept lat=\"1\" lon=\"1\"/></rte></gpx>", true},
        {"single quotes, standalone",
         "<?xml version='1.0' standalone='yes' ?><gpx><wpt lat='1' lon='2'></wpt></gpx>", true},
        {"items below the top are not counted",
         "<gpx><metadata><wpt lat=\"1\" lon=\"1\"/><rte/></metadata><extensions><trk/>"
         "</extensions></gpx>",
         true},
        {"bound prefixes", "<g:gpx xmlns:g=\"urn:g\"><g:wpt lat=\"1\" lon=\"2\"/><g:rte/></g:gpx>",
         true},
        {"prefix bound below the root", "<gpx><trk xmlns:x=\"urn:x\"><x:a><x:b/></x:a></trk></gpx>",
         true},
        {"binding ends with its element",
         "<gpx><trk xmlns:x=\"urn:x\"><x:a/></trk><rte><x:a/></rte></gpx>", false},
        {"namespaced lat is not the position",
         "<gpx xmlns:o=\"urn:o\"><wpt o:lat=\"1\" lon=\"2\"/></gpx>", false},
        {"unbound prefix", "<gpx><x:a/></gpx>", false},
        {"local name not a name", "<gpx xmlns:x=\"urn:x\"><x:-a/></gpx>", false},
        {"unbound attribute prefix", "<gpx><a x:b=\"1\"/></gpx>", false},
        {"prefix undeclared", "<gpx xmlns:x=\"\"></gpx>", false},
        {"reserved namespace", "<gpx xmlns:x=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        {"duplicate attribute", "<gpx><wpt lat=\"1\" lat=\"2\" lon=\"3\"/></gpx>", false},
        {"duplicate once resolved",
         "<gpx xmlns:a=\"urn:u\" xmlns:b=\"urn:u\"><c a:d=\"1\" b:d=\"2\"/></gpx>", false},
        {"references",
         "<gpx creator=\"A &amp; B &#233; &#x20AC;\"><trk><name>&lt;&gt;&quot;&apos;"
         "</name></trk></gpx>",
         true},
        {"undefined entity", "<gpx><trk><name>&nbsp;</name></trk></gpx>", false},
        {"reference to no character", "<gpx><trk><name>&#0;</name></trk></gpx>", false},
        {"reference in a position", "<gpx><wpt lat=\"&#49;\" lon=\"2\"/></gpx>", false},
        {"tab in a position", "<gpx><wpt lat=\"1\t\" lon=\"2\"/></gpx>", false},
        {"blank in a position", "<gpx><wpt lat=\" 1\" lon=\"2\"/></gpx>", false},
        {"bad position", "<gpx><wpt lat=\"x\" lon=\"2\"/><wpt lon=\"2\"/></gpx>", false},
        {"comment and cdata",
         "<!-- a - b --><gpx><!----><trk><name><![CDATA[<rte/> ]] ]]></name></trk></gpx><!-- -->",
         true},
        {"double dash in a comment", "<gpx><!-- a -- b --></gpx>", false},
        {"comment ending in a dash", "<gpx><!-- a ---></gpx>", false},
        {"cdata end in text", "<gpx><trk>]]></trk></gpx>", false},
        {"doctype", "<!DOCTYPE gpx><gpx/>", false},
        {"instruction", "<?xml-stylesheet href=\"a\"?><gpx/>", false},
        {"declaration not first", " <?xml version=\"1.0\"?><gpx/>", false},
        {"declaration of another version", "<?xml version=\"2.0\"?><gpx/>", false},
        {"text after the root", "<gpx/>x", false},
        {"second root", "<gpx/><gpx/>", false},
        {"open at the end", "<gpx><trk>", false},
        {"crossed tags", "<gpx><trk><name></trk></name></gpx>", false},
        {"end tag with a blank", "<gpx><trk></trk ></gpx>", true},
        {"end tag of a prefixed element", "<g:gpx xmlns:g=\"urn:g\"><g:trk></g:trk></g:gpx>", true},
        {"end tag longer than the open element", "<gpx><trk></trkx></gpx>", false},
        {"end tag cut off", "<gpx><trk></trk", false},
        {"other quote in a value", "<gpx a=\"it's\" b='say \"x\"'><trk/></gpx>", true},
        {"no space between attributes", "<gpx a=\"1\"b=\"2\"/>", false},
        {"less-than in a value", "<gpx a=\"<\"/>", false},
        {"control character", "<gpx><trk>\x01</trk></gpx>", false},
        {"not a character", "<gpx><trk>\xEF\xBF\xBF</trk></gpx>", false},
        {"other root", "<kml><rte/></kml>", true},
        {"name past ASCII", "<gpx><tr\xC3\xA9/></gpx>", false},
        {"text past ASCII", "<gpx><trk><name>Z\xC3\xBCrich \xEF\xBB\xBF</name></trk></gpx>", true},
        {"bom", "\xEF\xBB\xBF<gpx><trk/></gpx>", true},
        // Runs longer than the sixteen bytes the scan takes at once, with the byte that matters
        // past the first block.
        {"long text with a control", "<gpx><trk><name>Alpine pass road 12\x01</name></trk></gpx>",
         false},
        {"long text with a cdata end", "<gpx><trk>Alpine pass road 12]]></trk></gpx>", false},
        {"long text with brackets", "<gpx><trk><name>Alpine pass road [12]]</name></trk></gpx>",
         true},
        {"long text with a non-character",
         "<gpx><trk><name>Alpine pass road 12\xEF\xBF\xBE</name></trk></gpx>", false},
        {"long text past ASCII and a bom character",
         "<gpx><trk><name>Alpine pass road Z\xC3\xBCrich \xEF\xBB\xBF!</name></trk></gpx>", true},
        {"long text with quotes, tabs and line ends",
         "<gpx><trk><name>\"Alpine\"\tpass 'road'\r\n12</name></trk></gpx>", true},
        {"long text with an entity",
         "<gpx><trk><name>Alpine pass road 12 &amp; 13</name></trk></gpx>", true},
        {"long position with a tab", "<gpx><wpt lat=\"47.1234567890123456\t\" lon=\"8.5\"/></gpx>",
         false},
        {"long position with a reference",
         "<gpx><wpt lat=\"47.1234567890123456&#48;\" lon=\"8.5\"/></gpx>", false},
        {"long value with a tab", "<gpx creator=\"Alpine pass road 12\tx\"><trk/></gpx>", true},
        {"long value with a less-than", "<gpx creator=\"Alpine pass road 12<\"><trk/></gpx>",
         false},
        {"long value with a control", "<gpx creator=\"Alpine pass road 12\x02\"><trk/></gpx>",
         false},
        {"long value with a non-character",
         "<gpx creator=\"Alpine pass road 12\xEF\xBF\xBF\"><trk/></gpx>", false},
        {"long value with the other quote",
         "<gpx creator=\"Alpine pass road 'twelve'\"><trk/></gpx>", true},
        {"long value cut off", "<gpx creator=\"Alpine pass road twelve and more", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // counts() has no way to decline, so it is compared for each case, including those the
        // scan passes on.
        EXPECT_EQ(countsAnswer(counts(c.text)), recordsAnswer(c.text));
        const auto scanned = scanCounts(c.text);
        // This pins which side answers. Without it, a scan that became too cautious would go
        // unnoticed, since counts() would still give the right numbers.
        EXPECT_EQ(scanned.has_value(), c.scanned);
        if (scanned) {
            EXPECT_EQ(countsAnswer(*scanned), recordsAnswer(c.text));
        }
        // Whether the quick pass takes a case is left open here; if it does, the answer must be
        // right.
        if (const auto quick = quickCounts(c.text)) {
            EXPECT_EQ(countsAnswer(*quick), recordsAnswer(c.text));
        }
    }
}

// Damage a file as a cut transfer or a careless editor would, a piece of markup at a time.
TEST(GpxCounts, AnswersAsReadOnDamagedFiles) {
    // The undamaged file mixes what the scan has to keep apart: both kinds of quote, a comment, a
    // CDATA section, an entity, and prefixed elements nested in a route point. Random edits can
    // therefore break many different rules.
    const std::string file =
        declared +
        "<gpx version=\"1.1\" creator=\"a &amp; b\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
        " <metadata><name>M</name></metadata>\n"
        " <wpt lat=\"47.5\" lon=\"8.25\"><name>Home</name><!-- note --></wpt>\n"
        " <wpt lat='1' lon='2'/>\n"
        " <rte><name>R</name><rtept lat=\"1\" lon=\"1\"><extensions><gpxx:RoutePointExtension>"
        "<gpxx:rpt lat=\"1\" lon=\"1\"/></gpxx:RoutePointExtension></extensions></rtept></rte>\n"
        " <trk><name><![CDATA[T]]></name><trkseg><trkpt lat=\"1\" lon=\"1\"><time>2024-05-01T10:"
        "00:00Z</time></trkpt></trkseg></trk>\n"
        "</gpx>\n";
    const std::vector<std::string> pieces = {"<",
                                             ">",
                                             "/",
                                             "&",
                                             "&amp;",
                                             "&#0;",
                                             "]]>",
                                             "--",
                                             "\"",
                                             "'",
                                             ":",
                                             "x:",
                                             " ",
                                             "\t",
                                             "=",
                                             "\x01",
                                             "?>",
                                             "<!DOCTYPE a>",
                                             "<!--",
                                             "<![CDATA[",
                                             "<?xml version=\"1.0\"?>",
                                             "xmlns:x=\"\"",
                                             " a=\"1\"",
                                             "</gpx>",
                                             "<gpx>",
                                             "<wpt lat=\"1\" lon=\"1\">",
                                             "\xEF\xBF\xBE",
                                             "\xC3\xA9",
                                             "\0"};
    // The generator has a fixed seed, and its output is set by the C++ standard. Taking remainders
    // instead of using a library distribution, whose results may differ between implementations,
    // gives the same damage everywhere. Adding, removing or reordering a draw changes all files
    // after it, and with them the totals checked at the end.
    std::mt19937 random(37);
    int scanned = 0, readable = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string damaged = file;
        // Rounds take one, two and three edits in turn, and later edits may land in text an
        // earlier one put in.
        const int edits = 1 + round % 3;
        for (int e = 0; e < edits; ++e) {
            // The added one makes the end of the text a possible place, where insert appends, and
            // keeps the divisor above zero. Erase and replace accept that position as well.
            const std::size_t at = random() % (damaged.size() + 1);
            const std::string& piece = pieces[random() % pieces.size()];
            switch (random() % 3) {
                case 0:
                    // The last piece, "\0", becomes an empty string because building it from a
                    // literal stops at the first zero byte. An insert puts a single zero byte in
                    // its place, while a replace with it changes nothing.
                    damaged.insert(at, piece.empty() ? std::string(1, '\0') : piece);
                    break;
                case 1:
                    // One to four bytes go, or fewer where the text ends sooner.
                    damaged.erase(at, 1 + random() % 4);
                    break;
                default:
                    // The piece overwrites as many bytes as it is long, so the text keeps its
                    // length unless the piece runs past the end.
                    damaged.replace(at, piece.size(), piece);
                    break;
            }
        }
        SCOPED_TRACE(damaged);
        const auto scan = scanCounts(damaged);
        // A file counts as readable when the answer does not begin with "error"; rfind with
        // position 0 looks at the beginning alone.
        if (recordsAnswer(damaged).rfind("error", 0) != 0) ++readable;
        // The quick pass is checked before the loop moves on, so its answer is compared even where
        // the whole scan declines.
        if (const auto quick = quickCounts(damaged)) {
            ASSERT_EQ(countsAnswer(*quick), recordsAnswer(damaged));
        }
        if (!scan) continue;
        ++scanned;
        ASSERT_EQ(countsAnswer(*scan), recordsAnswer(damaged));
    }
    // The scan must answer for most of the damaged files that stay readable.
    EXPECT_GT(readable, 200);
    // Multiplying out avoids fractions: the scan must answer at least three times for each four
    // readable files, for example 300 times for 400.
    EXPECT_GE(scanned * 4, readable * 3);
}

// The quick pass over the markup a unit's track log is made of: it takes the plain file itself,
// and wherever one byte of it is any other value, or the file is cut anywhere, it answers as
// read() does or leaves the file to the whole scan.
TEST(GpxCounts, QuickPassAnswersAsReadForEveryByteAtEveryPlace) {
    const std::string file =
        declared +
        "<gpx version=\"1.1\" xmlns=\"urn:gpx\" xmlns:gpxtpx=\"urn:tpx\">\n"
        " <wpt lat='47.5' lon='8.25'><name>Home</name></wpt>\n"
        " <rte><rtept lat=\"47.1\" lon=\"8.1\"/></rte>\n"
        " <trk><trkseg>\n"
        "  <trkpt lat=\"47.1000000\" lon=\"8.2000000\"><ele>400.5</ele>"
        "<time>2024-05-01T10:00:00Z</time><extensions><gpxtpx:TrackPointExtension>"
        "<gpxtpx:hr>120</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>\n"
        " </trkseg></trk>\n"
        "</gpx>\n";
    // The untouched file must be taken, and its counts are compared with fixed numbers instead of
    // read(). The route point and the track point add nothing to the result: one route, one track,
    // one waypoint.
    const auto whole = quickCounts(file);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(countsAnswer(*whole), "1 1 1");
    // This counts the changed files the quick pass answered. Out of 256 values tried at each
    // place, more than ten must be taken on average, and one of the 256 is the byte that was there
    // already.
    int quick = 0;
    for (std::size_t place = 0; place < file.size(); ++place) {
        for (int value = 0; value < 256; ++value) {
            std::string changed = file;
            changed[place] = static_cast<char>(value);
            const auto answer = quickCounts(changed);
            // A declined file is as good as a right answer here, so nothing is compared.
            if (!answer) continue;
            ++quick;
            ASSERT_EQ(countsAnswer(*answer), recordsAnswer(changed))
                << "byte " << value << " at " << place;
        }
    }
    // The cuts run from the empty text to the file without its last byte; the full length was
    // checked above.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const std::string cut = file.substr(0, size);
        if (const auto answer = quickCounts(cut)) {
            ASSERT_EQ(countsAnswer(*answer), recordsAnswer(cut)) << "cut at " << size;
        }
    }
    // Most changes of a letter, a digit or a blank leave markup it takes.
    EXPECT_GT(quick, static_cast<int>(file.size()) * 10);
}

// A track log's points repeat one another's markup around other numbers, and the quick pass takes
// such records by what they repeat. The points here come in a few shapes (values of the same
// and of other lengths, other quotes, an extension, text past ASCII, empty elements), so a change
// anywhere lands in a record that repeats one before it in every way but that change.
const std::string repeatedPoints = [] {
    std::string file = declared +
                       "<gpx version=\"1.1\" xmlns=\"urn:gpx\" xmlns:gpxtpx=\"urn:tpx\">\n"
                       " <trk><name>T</name><trkseg>\n";
    const std::string plain =
        "  <trkpt lat=\"47.1000000\" lon=\"8.2000000\"><ele>400.5</ele>"
        "<time>2024-05-01T10:00:00Z</time></trkpt>\n";
    const std::string extended =
        "  <trkpt lat=\"47.1000001\" lon=\"8.2000001\"><ele>401.5</ele>"
        "<time>2024-05-01T10:00:01Z</time><extensions><gpxtpx:TrackPointExtension>"
        "<gpxtpx:hr>120</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>\n";
    // Each shape appears twice in a row, so the second point can be taken by its likeness to the
    // first. The plain and the extended points have position, height and time values of the same
    // lengths and differ in the digits and in the extension.
    file += plain + plain + extended + extended;
    // This point has the elements of the plain one with shorter values, such as "4" in place of
    // "400.5", so the same markup lies at other distances.
    file +=
        "  <trkpt lat=\"47.1\" lon=\"8.25\"><ele>4</ele><time>2024-05-01T10:00:03Z</time>"
        "</trkpt>\n";
    // These two points share single quotes and a name. The first name holds a character past ASCII
    // and takes seven bytes, the second takes four.
    file += "  <trkpt lat='47.2' lon='8.3'><name>Z\xC3\xBCrich</name></trkpt>\n";
    file += "  <trkpt lat='47.3' lon='8.4'><name>Bern</name></trkpt>\n";
    // The route points are empty elements, repeated with values of equal length, so that form is
    // covered too.
    file +=
        " </trkseg></trk>\n <rte><rtept lat=\"47.125\" lon=\"8.375\"/><rtept lat=\"47.250\" "
        "lon=\"8.500\"/></rte>\n</gpx>\n";
    return file;
}();

TEST(GpxCounts, RepeatedRecordsAnswerAsReadForEveryChange) {
    // Both settings of the second argument must take the unchanged file. Otherwise the comparisons
    // below could pass with both sides declining from the start. The numbers are one route, one
    // track and no waypoint.
    for (const bool narrow : {false, true}) {
        const auto whole = quickCounts(repeatedPoints, narrow);
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(countsAnswer(*whole), "1 1 0");
    }
    // Both settings must agree on whether to answer at all, and then both must match read(), which
    // is run just for texts that got an answer. A failed ASSERT leaves this lambda and not the
    // test, so the loops go on and may report several changes; the text in change tells them
    // apart.
    const auto same = [](const std::string& text, const std::string& change) {
        const auto answer = quickCounts(text);
        const auto narrow = quickCounts(text, true);
        ASSERT_EQ(answer.has_value(), narrow.has_value()) << change;
        if (answer) {
            const std::string read = recordsAnswer(text);
            ASSERT_EQ(countsAnswer(*answer), read) << change;
            ASSERT_EQ(countsAnswer(*narrow), read) << change;
        }
    };
    // The first point is read the long way in any case.
    const std::size_t from = repeatedPoints.find("<trkpt", repeatedPoints.find("<trkpt") + 1);
    // A byte of each kind the scan tells apart.
    const std::string bytes =
        std::string("\0\x01\t\n\r\x1F !\"#&'-./09:;<=>?AZ[]_axz\x7F", 32) + "\x80\xBF\xC3\xEF\xFF";
    // Starting at the second point puts the changes in records that have one before them to
    // repeat, and also in the route and the closing tags after the points.
    for (std::size_t place = from; place < repeatedPoints.size(); ++place) {
        // The list holds 37 values. Its first part is built with an explicit length of 32 because
        // it starts with a zero byte, where a plain literal would be taken to end.
        for (const char value : bytes) {
            std::string changed = repeatedPoints;
            changed[place] = value;
            // The cast makes a byte such as 0x80 print as 128 where char is signed, not as a
            // negative number.
            same(changed, "byte " + std::to_string(static_cast<unsigned char>(value)) + " at " +
                              std::to_string(place));
        }
        std::string shorter = repeatedPoints;
        // Taking a byte out shifts all that follows, which a change in place cannot do. The erase
        // alters its string, hence the fresh copy for each place.
        same(shorter.erase(place, 1), "byte at " + std::to_string(place) + " taken out");
        // The inserted pieces shift the rest the other way. A quote or an angle bracket can also
        // end a value or a tag early, and 0xC3 alone begins a character that is not finished.
        for (const char* more : {"\"", "'", "<", ">", "&", "x", " ", "\n", "\xC3", "\x01"}) {
            std::string longer = repeatedPoints;
            same(longer.insert(place, more),
                 std::string("\"") + more + "\" put in at " + std::to_string(place));
        }
    }
    // These cuts start at the empty text, so they also cover the declaration and the first point,
    // which the changes above leave alone.
    for (std::size_t size = 0; size < repeatedPoints.size(); ++size)
        same(repeatedPoints.substr(0, size), "cut at " + std::to_string(size));
}

// What a repeated record declares or uses rests on more than its markup: its namespace values,
// and the bindings of the element it lies in.
TEST(GpxCounts, RepeatedRecordsAnswerAsReadWhereNamespacesChange) {
    // This point uses the prefix x without declaring it, so the same bytes are valid in one
    // segment and not in another. The one below brings its own declaration and depends on nothing
    // around it.
    const std::string point = "<trkpt lat=\"1\" lon=\"2\"><x:a/></trkpt>";
    const std::string declaring = "<trkpt xmlns:x=\"urn:x\" lat=\"1\"><x:a/></trkpt>";
    // In the failing cases two or more good records come first, so there is something to repeat
    // when the bad one arrives. In the first case the last two points equal the earlier ones byte
    // for byte, and just the enclosing segment no longer binds x. Binding x to another name in the
    // second segment is fine, as the prefix is still bound.
    const std::vector<Case> cases = {
        {"prefix bound in one segment and not the next",
         "<gpx><trk><trkseg xmlns:x=\"urn:x\">" + point + point + point + "</trkseg><trkseg>" +
             point + point + "</trkseg></trk></gpx>",
         false},
        {"prefix bound in both segments",
         "<gpx><trk><trkseg xmlns:x=\"urn:x\">" + point + point +
             "</trkseg><trkseg xmlns:x=\"urn:y\">" + point + point + "</trkseg></trk></gpx>",
         true},
        {"a declaration repeated with an empty name",
         "<gpx><trk><trkseg>" + declaring + declaring +
             "<trkpt xmlns:x=\"\" lat=\"1\"><x:a/></trkpt></trkseg></trk></gpx>",
         false},
        {"a declaration repeated with a reserved name",
         "<gpx><trk><trkseg>" + declaring + declaring +
             "<trkpt xmlns:x=\"http://www.w3.org/2000/xmlns/\" lat=\"1\"><x:a/></trkpt>"
             "</trkseg></trk></gpx>",
         false},
        {"a declaration repeated",
         "<gpx><trk><trkseg>" + declaring + declaring + declaring + "</trkseg></trk></gpx>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(countsAnswer(counts(c.text)), recordsAnswer(c.text));
        // The expected flag is fixed for the whole scan, while the quick pass may decline any of
        // these files and is checked when it does not.
        EXPECT_EQ(scanCounts(c.text).has_value(), c.scanned);
        if (const auto quick = quickCounts(c.text)) {
            EXPECT_EQ(countsAnswer(*quick), recordsAnswer(c.text));
        }
    }
}

}  // namespace
}  // namespace pathwright::core::gpx_read
