// SPDX-License-Identifier: GPL-3.0-or-later
// The web tiles over a tile server on 127.0.0.1 that counts what it is asked.
#include "map/web/web_tiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QTest>
#include <memory>
#include <set>

#include "../../look/look_application.h"
#include "log/app_log.h"
#include "map/projection.h"
#include "map/web/tile_network.h"
#include "testkit/settle.h"
#include "testkit/temp_folder.h"
#include "testkit/tile_server.h"

namespace pathwright::map::web {
namespace {

using testkit::TileServer;
using Answer = TileServer::Answer;

// Four tiles of level 3 (columns 4–5, rows 2–3) fill this view; the ring makes it 16.
const QRectF level3View(0.5, 0.5, 89, 89);
// At ratio 1 levelFor gives 3 for this scale; at ratio 2 a template without "{r}" gives 4, so the
// tests that count level-3 tiles pass ratio 1 or use a doubled template.
const double level3Scale = projection::scaleOfZoom(3);

// Member order matters: members are destroyed in reverse, so the tiles go before the network they
// refer to, and the network goes before the folder that holds its cache.
struct Rig {
    // The network and the tiles are built in the body, not in an initialiser list, so that
    // needApplication() runs before either exists.
    explicit Rig(const QString& urlTemplate, qint64 diskBytes = qint64(64) << 20,
                 std::function<qint64()> clock = {}) {
        look::test::needApplication();
        network = std::make_unique<TileNetwork>(folder.path().c_str(), diskBytes);
        tiles = std::make_unique<WebTiles>(*network, TileTemplate(urlTemplate),
                                           WebTiles::Options{qint64(64) << 20, std::move(clock)});
    }
    testkit::TempFolder folder;
    std::unique_ptr<TileNetwork> network;
    std::unique_ptr<WebTiles> tiles;
};

// A set drops repeats and order, so a tile asked for twice looks the same as one asked for once;
// tests that care also compare the length of requests().
std::set<TileKey> asked(const TileServer& server) {
    std::set<TileKey> keys;
    for (const auto& r : server.requests()) keys.insert({r.z, r.x, r.y});
    return keys;
}

// Both ends of the range are included: columns 4 to 5 and rows 2 to 3 give four keys.
std::set<TileKey> rangeKeys(const TileRange& range) {
    std::set<TileKey> keys;
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x) keys.insert({range.z, x, y});
    return keys;
}

// Runs the event loop until the condition holds and gives false after ten seconds. It serves for
// states in mid-flight, such as six requests held open, where waiting for everything to finish
// would not do.
bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

TEST(WebTiles, AskForTheViewThenTheRingAtMostSixAtOnceAsPathwright) {
    look::test::needApplication();
    TileServer server;
    // The delay makes requests overlap; with instant answers the peak read from mostAtOnce() could
    // stay at 1 and say nothing about the limit.
    server.setDelayMs(20);
    Rig rig(server.urlTemplate());
    rig.tiles->show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    // A level-3 tile is 360 / 8 = 45 degrees wide. The view runs from 0.5 to 89.5, so its columns
    // are floor(180.5 / 45) = 4 to floor(269.5 / 45) = 5; rows count down from 180, floor(90.5 /
    // 45) = 2 to floor(179.5 / 45) = 3.
    const TileRange view = TileRange::covering(level3View, 3);
    EXPECT_EQ(view.count(), 4);
    EXPECT_EQ(asked(server), rangeKeys(view.grown(1)));
    // Sixteen different keys in exactly sixteen requests means that no tile was asked for twice.
    EXPECT_EQ(server.requests().size(), 16u);
    EXPECT_LE(server.mostAtOnce(), 6);
    EXPECT_GE(server.mostAtOnce(), 2);
    // The view's own tiles go first.
    for (std::size_t i = 0; i < 4; ++i) {
        // Only membership is checked: the four tiles of the view may come in any order among
        // themselves, but no ring tile may come before them.
        const auto& r = server.requests()[i];
        EXPECT_TRUE(view.contains({r.z, r.x, r.y})) << i;
    }
    for (const auto& r : server.requests())
        EXPECT_TRUE(r.userAgent.startsWith("Pathwright/") && r.userAgent.endsWith(" (Linux)"))
            << r.userAgent.toStdString();
    const auto pieces = rig.tiles->pieces();
    ASSERT_EQ(pieces.size(), 4u);
    for (const auto& piece : pieces) {
        EXPECT_FALSE(piece.standIn);
        // The server paints each tile in a colour worked out from its level, column and row, so
        // one pixel shows that the picture belongs to this key.
        EXPECT_EQ(piece.image.pixelColor(5, 5),
                  TileServer::colourOf(piece.key.z, piece.key.x, piece.key.y));
        EXPECT_EQ(piece.target, piece.key.projected());
    }
    // Nothing more is asked for a view already there.
    rig.tiles->show(level3View.translated(0.2, 0.2), level3Scale, 1);
    // The moved view ends at 89.7, still inside column 5 and row 2, so the view and its ring are
    // the same sixteen tiles.
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(server.requests().size(), 16u);
}

TEST(WebTiles, DropTheRequestsOfAViewScrolledAway) {
    look::test::needApplication();
    TileServer server;
    // Requests that hang keep their places taken, which holds the queue still while the test looks
    // at it.
    server.setAnswer([](int, int, int) { return Answer::hang; });
    Rig rig(server.urlTemplate());
    const double scale = projection::scaleOfZoom(8);
    // Level-8 tiles are about 1.41 degrees wide, so this view spans columns 128 to 130 and rows
    // 126 to 127. With the ring that is 5 × 4 = 20 tiles: six on the wire and the others queued.
    rig.tiles->show(QRectF(0.1, 0.1, 3, 2), scale, 1);
    ASSERT_TRUE(waitFor([&] { return server.open() == 6; }));
    EXPECT_GT(rig.tiles->fetching(), 6);  // the rest wait their turn
    // Requests of the next view are answered normally, so the layer can settle. The six already
    // held must be dropped by the client for abandoned() to reach 6.
    server.setAnswer({});
    rig.tiles->show(QRectF(100.1, 40.1, 3, 2), scale, 1);
    ASSERT_TRUE(testkit::settle());
    // The server learns of a dropped request through its own connection, which can be later than
    // the moment the client settles; hence the wait.
    EXPECT_TRUE(waitFor([&] { return server.abandoned() == 6; })) << server.abandoned();
    EXPECT_EQ(rig.tiles->fetching(), 0);
    // The new view starts in column 199, whose left edge is at 199 × 1.40625 − 180 = 99.84. A
    // piece left over from the old view would lie near 0.
    for (const auto& piece : rig.tiles->pieces()) EXPECT_GE(piece.target.left(), 99.0);
}

TEST(WebTiles, CoarserTilesStandInWhileFinerOnesComeAndFinerOnesWhenZoomingOut) {
    look::test::needApplication();
    TileServer server;
    Rig rig(server.urlTemplate());
    rig.tiles->show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    // From here no finer or coarser tile can arrive, so whatever is drawn must come from the
    // level-3 tiles already loaded.
    server.setAnswer([](int, int, int) { return Answer::hang; });
    // Two levels finer: each level-5 tile shows a quarter of a quarter of its level-3 parent.
    rig.tiles->show(level3View, projection::scaleOfZoom(5), 1);
    const auto pieces = rig.tiles->pieces();
    ASSERT_FALSE(pieces.empty());
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.key.x);
        EXPECT_TRUE(piece.standIn);
        EXPECT_EQ(piece.key.z, 5);
        // Two levels up, one parent covers 4 × 4 tiles. Tile 5/17/11 has the parent 3/4/2 and
        // takes the part of its picture at ((17 − 16) × 64, (11 − 8) × 64) = (64, 192).
        const TileKey parent = piece.key.parent(2);
        // The piece carries the parent's picture, and source picks the part of it to draw; key
        // stays that of the level-5 tile that is wanted.
        EXPECT_EQ(piece.image.pixelColor(0, 0), TileServer::colourOf(3, parent.x, parent.y));
        EXPECT_EQ(piece.source.size(), QSizeF(64, 64));
        EXPECT_EQ(piece.source.topLeft(),
                  QPointF((piece.key.x - parent.x * 4) * 64, (piece.key.y - parent.y * 4) * 64));
    }
    // Zoomed out to level 2, the level-3 tiles stand in for their parents.
    rig.tiles->show(level3View, projection::scaleOfZoom(2), 1);
    // Here key names the finer tile that lends its picture, unlike zooming in, where it names the
    // missing one. The view lies in the single level-2 tile 2/2/1, whose children are columns 4 to
    // 5 and rows 2 to 3, so the loaded ring tiles must not appear.
    std::set<TileKey> children;
    for (const auto& piece : rig.tiles->pieces())
        if (piece.standIn) children.insert(piece.key);
    EXPECT_EQ(children, rangeKeys(TileRange::covering(level3View, 3)));
}

TEST(WebTiles, BadAnswersStayBlankOrWaitTheirBackoffAndAreLoggedOnce) {
    look::test::needApplication();
    TileServer server;
    // The lambda given to the rig captures this by reference, so adding to it moves the tiles'
    // clock without any real waiting.
    qint64 now = 1'000'000;
    // These are exactly the four tiles of the view, each with a different bad answer; the ring
    // around them gets good pictures.
    const TileKey missing{3, 4, 2}, busy{3, 5, 2}, junk{3, 4, 3}, huge{3, 5, 3};
    server.setAnswer([&](int z, int x, int y) {
        const TileKey key{z, x, y};
        if (key == missing) return Answer::notFound;
        if (key == busy) return Answer::serverError;
        if (key == junk) return Answer::junk;
        if (key == huge) return Answer::huge;
        return Answer::png;
    });
    Rig rig(server.urlTemplate(), qint64(64) << 20, [&] { return now; });
    kit::AppLog::flush();
    const std::string line = "map: tiles of 127.0.0.1 could not be fetched: ";
    // Counts every occurrence of the line in the log so far. Tests compare it with a count taken
    // beforehand, as the log may already hold such lines; the flush brings in entries still on
    // their way.
    const auto logged = [&] {
        kit::AppLog::flush();
        const std::string log = kit::AppLog::contents();
        std::size_t n = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    const std::size_t before = logged();
    // Goes to a view 120 degrees east and straight back, so the second show() is a change of view
    // and not a repeat. A failed ASSERT inside leaves only this lambda, not the test.
    auto again = [&] {
        rig.tiles->show(level3View.translated(120, 0), level3Scale, 1);
        rig.tiles->show(level3View, level3Scale, 1);
        ASSERT_TRUE(testkit::settle());
    };
    rig.tiles->show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    EXPECT_TRUE(rig.tiles->pieces().empty());
    EXPECT_TRUE(rig.tiles->unreachable() == false);  // a 404 is blank, not a failure
    // Three of the tiles failed in this one show, yet a single line is added for the host.
    EXPECT_EQ(logged(), before + 1);
    // Bytes that arrived but gave no usable picture must not be kept either, or the tile would
    // count as loaded.
    for (const TileKey& key : {missing, busy, junk, huge}) EXPECT_FALSE(rig.tiles->inMemory(key));

    struct Step {
        const char* what;
        qint64 advanceMs;
        // Totals since the start of the test, not requests made in the one step.
        int missingAsked, busyAsked;
    };
    // The advances add up to 0, 29, 31, 71 and 92 seconds after the first failure. The 30-second
    // backoff has passed at 31, where the second failure starts one of 60 seconds; that ends at
    // 91, so 71 is too early and 92 asks a third time. The tile answered with 404 is never asked
    // for again.
    const Step steps[] = {
        {"at once", 0, 1, 1},         {"before the first backoff", 29'000, 1, 1},
        {"after 30 s", 2'000, 1, 2},  {"the next backoff is 60 s", 40'000, 1, 2},
        {"after 60 s", 21'000, 1, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += step.advanceMs;
        again();
        EXPECT_EQ(server.askedFor(missing.z, missing.x, missing.y), step.missingAsked);
        EXPECT_EQ(server.askedFor(busy.z, busy.x, busy.y), step.busyAsked);
    }
    EXPECT_EQ(logged(), before + 1);
}

TEST(WebTiles, EveryTileFailingMakesTheViewUnreachable) {
    look::test::needApplication();
    TileServer server;
    server.setAnswer([](int, int, int) { return Answer::serverError; });
    // The clock stands still, so no backoff can run out while the test settles.
    Rig rig(server.urlTemplate(), qint64(64) << 20, [] { return qint64(5); });
    rig.tiles->show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    EXPECT_TRUE(rig.tiles->unreachable());
    EXPECT_EQ(rig.tiles->host(), "127.0.0.1");
}

TEST(WebTiles, ASecondStartWithTheServerGoneShowsTheViewFromDisk) {
    look::test::needApplication();
    testkit::TempFolder folder;
    auto server = std::make_unique<TileServer>();
    // Taken while the server lives: the disk cache finds entries by their whole address, port
    // included, so the second start must use the same template.
    const QString urlTemplate = server->urlTemplate();
    look::test::needApplication();
    {
        // The inner scope closes the first network and drops the pictures in memory before the
        // folder is opened again, leaving the disk as the only source.
        TileNetwork network(folder.path().c_str(), qint64(64) << 20);
        WebTiles tiles(network, TileTemplate(urlTemplate), {});
        tiles.show(level3View, level3Scale, 1);
        ASSERT_TRUE(testkit::settle());
        ASSERT_EQ(tiles.pieces().size(), 4u);
    }
    server.reset();
    TileNetwork network(folder.path().c_str(), qint64(64) << 20);
    WebTiles tiles(network, TileTemplate(urlTemplate), {});
    tiles.show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    const auto pieces = tiles.pieces();
    ASSERT_EQ(pieces.size(), 4u);
    for (const auto& piece : pieces)
        EXPECT_EQ(piece.image.pixelColor(1, 1),
                  TileServer::colourOf(piece.key.z, piece.key.x, piece.key.y));
}

// Sums the files in subfolders too, since the disk cache spreads its entries over them; an empty
// folder gives 0.
qint64 folderBytes(const QString& path) {
    qint64 total = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
}

TEST(WebTiles, TheDiskCacheKeepsUnderItsLimitAndNamesNoFileByItsAddress) {
    look::test::needApplication();
    TileServer server;
    const qint64 limit = 24 * 1024;
    Rig rig(server.urlTemplate(), limit);
    // Level 6 over this view: 8 × 6 tiles and their ring.
    rig.tiles->show(QRectF(0.1, 0.1, 44, 30), projection::scaleOfZoom(6), 1);
    ASSERT_TRUE(testkit::settle());
    // The ring makes it 10 × 8 = 80 tiles; the bound is looser, and only ensures that enough was
    // fetched to press on the limit.
    ASSERT_GE(server.requests().size(), 60u);
    const QString folder = rig.folder.path().c_str();
    EXPECT_LE(folderBytes(folder), limit);
    // Without this lower bound a cache that stored nothing would pass the check above.
    EXPECT_GT(folderBytes(folder), limit / 4);
    // The cache names its files by a hash, whose letters may hold "127" or "png" by chance; the
    // address and the tile's file name never.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        EXPECT_FALSE(name.contains(".png") || name.contains("127.0.0.1")) << name.toStdString();
    }
}

TEST(WebTiles, AnEmptiedCacheIsEmptyForTheNextFetch) {
    look::test::needApplication();
    TileServer server;
    Rig rig(server.urlTemplate());
    rig.tiles->show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    ASSERT_EQ(server.requests().size(), 16u);
    // The network's thread empties the cache; a view asked for right after must not be served
    // from it.
    rig.network->clearCache();
    // A second WebTiles starts with no pictures in memory, so a tile it shows without asking the
    // server could only have come from the disk cache.
    WebTiles again(*rig.network, TileTemplate(server.urlTemplate()), {});
    again.show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(server.requests().size(), 32u);
    EXPECT_EQ(again.pieces().size(), 4u);
}

TEST(WebTiles, ANetworkGoneWithTilesOnTheirWayDeliversNothingMore) {
    look::test::needApplication();
    TileServer server;
    int delivered = 0, whenGone = 0;
    {
        testkit::TempFolder folder;
        TileNetwork network(folder.path().c_str(), qint64(16) << 20);
        const TileTemplate tiles(server.urlTemplate());
        const auto decode = [](const QByteArray& bytes) { return QImage::fromData(bytes); };
        // Columns 0 to 23 all exist at level 5, which has 32, and there are enough of them that
        // many are unfinished when the first is delivered.
        for (int x = 0; x < 24; ++x)
            network.fetch(tiles.url({5, x, 3}, 1), 0, false, decode,
                          [&](TileAnswer) { ++delivered; });
        // Gone with the rest on the wire, being decoded or posted to this thread.
        ASSERT_TRUE(waitFor([&] { return delivered > 0; }));
        // Noted before the scope ends, so a result handed over by the network's destructor would
        // show up as a difference too.
        whenGone = delivered;
    }
    // Each result on its way is dropped, none lost: the loop settles.
    ASSERT_TRUE(testkit::settle());
    EXPECT_EQ(delivered, whenGone);
}

TEST(WebTiles, BytesOnDiskThatDoNotDecodeAreFetchedAgain) {
    look::test::needApplication();
    testkit::TempFolder folder;
    TileServer server;
    look::test::needApplication();
    const TileTemplate tiles(server.urlTemplate());
    {
        TileNetwork network(folder.path().c_str(), qint64(64) << 20);
        WebTiles web(network, tiles, {});
        web.show(level3View, level3Scale, 1);
        ASSERT_TRUE(testkit::settle());
    }
    const TileKey spoiled{3, 4, 2};
    {
        // A cache object of the test's own opens the same folder, which is why the network above
        // has to be gone first.
        QNetworkDiskCache disk;
        disk.setCacheDirectory(folder.path().c_str());
        const QUrl url = tiles.url(spoiled, 1);
        // The stored entry's metadata is used again and only the body changes, so the entry still
        // looks like a valid answer and the fault shows only on decoding. The check that it is
        // valid also proves the tile was on disk under this address.
        QNetworkCacheMetaData meta = disk.metaData(url);
        ASSERT_TRUE(meta.isValid());
        QIODevice* device = disk.prepare(meta);
        ASSERT_NE(device, nullptr);
        device->write("these bytes are no picture");
        // insert() completes the entry begun by prepare() and takes the device back; the test must
        // not use or delete it afterwards.
        disk.insert(device);
    }
    const std::size_t before = server.requests().size();
    TileNetwork network(folder.path().c_str(), qint64(64) << 20);
    WebTiles web(network, tiles, {});
    web.show(level3View, level3Scale, 1);
    ASSERT_TRUE(testkit::settle());
    // One request more: the other fifteen tiles of the view and ring still come from disk.
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.askedFor(spoiled.z, spoiled.x, spoiled.y), 2);
    EXPECT_TRUE(web.inMemory(spoiled));
}

TEST(WebTiles, ARatioTemplateAsksForDoubleTilesOnASharpScreen) {
    look::test::needApplication();
    TileServer server;
    Rig rig(server.urlTemplate(true));
    // A doubled tile has twice the pixels over the same ground, so ratio 2 needs no finer level.
    EXPECT_EQ(rig.tiles->levelFor(level3Scale, 2), 3);
    EXPECT_EQ(rig.tiles->levelFor(level3Scale, 1), 3);
    rig.tiles->show(level3View, level3Scale, 2);
    ASSERT_TRUE(testkit::settle());
    ASSERT_FALSE(server.requests().empty());
    for (const auto& r : server.requests()) EXPECT_TRUE(r.doubled);
    const auto pieces = rig.tiles->pieces();
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces.front().image.size(), QSize(512, 512));
    // Without "{r}" a sharp screen takes the next level's tiles instead.
    Rig plain(server.urlTemplate(false));
    // At level 4 two ordinary 256-pixel tiles cover the 45 degrees of one level-3 tile, giving the
    // same 512 pixels.
    EXPECT_EQ(plain.tiles->levelFor(level3Scale, 2), 4);
}

TEST(TileTemplate, TakesHttpsAndPlainHttpOnlyToThisComputer) {
    struct Case {
        const char* text;
        bool usable;
    };
    // The host is judged as a whole: 127.0.0.1.example.org only begins like a loopback address and
    // is refused over plain http.
    const Case cases[] = {
        {"https://tiles.example.org/{z}/{x}/{y}.png", true},
        {"https://tiles.example.org/{z}/{x}/{y}{r}.png?key=abc", true},
        {"http://127.0.0.1:8080/{z}/{x}/{y}.png", true},
        {"http://localhost/{z}/{x}/{y}.png", true},
        {"http://[::1]:9000/{z}/{x}/{y}.png", true},
        {"http://tiles.example.org/{z}/{x}/{y}.png", false},
        {"http://127.0.0.1.example.org/{z}/{x}/{y}.png", false},
        {"ftp://tiles.example.org/{z}/{x}/{y}.png", false},
        {"file:///tmp/{z}/{x}/{y}.png", false},
        {"https://tiles.example.org/{z}/{x}.png", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto problem = TileTemplate(c.text).problem();
        EXPECT_EQ(!problem.has_value(), c.usable) << problem.value_or("").toStdString();
    }
    EXPECT_EQ(TileTemplate("http://tiles.example.org/{z}/{x}/{y}.png").problem(),
              "Tiles are fetched only over https: plain http is for a server on this computer "
              "alone.");
    const TileTemplate ratio("https://t.example.org/{z}/{x}/{y}{r}.png");
    // At ratio 2 "{r}" becomes "@2x"; at 1.25 it vanishes and the ordinary tile is asked for.
    EXPECT_EQ(ratio.url({5, 17, 11}, 2).toString(), "https://t.example.org/5/17/11@2x.png");
    EXPECT_EQ(ratio.url({5, 17, 11}, 1.25).toString(), "https://t.example.org/5/17/11.png");
}

TEST(TileTemplates, ThisComputerIsKnownAsQtNetworkKnowsIt) {
    // Shortened, mapped, scoped, padded and malformed spellings stand beside plain ones, since
    // these are where two parsers would most easily disagree.
    const char* hosts[] = {"localhost",
                           "LocalHost",
                           "127.0.0.1",
                           "127.1.2.3",
                           "127.1",
                           "::1",
                           "0:0:0:0:0:0:0:1",
                           "::ffff:127.0.0.1",
                           "::1%lo",
                           "128.0.0.1",
                           "10.0.0.1",
                           "::2",
                           "::ffff:10.0.0.1",
                           "example.org",
                           "127.0.0.1.example.org",
                           "",
                           " 127.0.0.1",
                           "0x7f.1",
                           "1.2.3.4.5"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        const QHostAddress address{QString::fromLatin1(host)};
        // The expected answer is computed by Qt, not written in the list. "localhost" is compared
        // by name because QHostAddress parses addresses and looks up no names; text it cannot
        // parse gives a null address and counts as another host.
        const bool qt = QString::fromLatin1(host).compare("localhost", Qt::CaseInsensitive) == 0 ||
                        (!address.isNull() && address.isLoopback());
        EXPECT_EQ(isLoopbackHost(QString::fromLatin1(host)), qt);
    }
}

}  // namespace
}  // namespace pathwright::map::web
