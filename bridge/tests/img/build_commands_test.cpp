// SPDX-License-Identifier: GPL-3.0-or-later
// img.inspect, img.readMDX, img.contents, img.extract, maps.isMapFolder and pw_img_build, through
// the C interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../call/call_outcome.h"
#include "call/base64.h"
#include "pathwright.h"
#include "testkit/temp_folder.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace peer = pathwright::bridge::testing;
using pathwright::testkit::TempFolder;
using pathwright::testkit::writeFile;

namespace {

// A bundle of one tile 00000001 named Roads, family 7000.
fs::path writeBundle(const TempFolder& folder, const std::string& family = "7000") {
    // The bundle always lands at Roads.gmap inside the given folder, so a test that needs two
    // bundles needs two folders. The family is spliced into the XML as text, which lets a caller
    // put in a number the reader refuses, such as -1.
    const fs::path gmap = folder / "Roads.gmap";
    writeFile(gmap / "Info.xml", "<MapProduct><ID>" + family +
                                     "</ID><SubProduct><Name>Roads</Name><ID>2</ID>"
                                     "<Directory>P</Directory></SubProduct></MapProduct>");
    // The Directory element above names P, so the tile folder has to sit under it. The two sizes
    // are picked to be told apart later: 3000 and 9000 add up to 12000.
    writeFile(gmap / "P/00000001/00000001.TRE", std::string(3000, 't'));
    writeFile(gmap / "P/00000001/00000001.RGN", std::string(9000, 'r'));
    return gmap;
}

// Going through json escapes whatever the temporary path contains, which pasting it into a string
// literal would not.
std::string pathArgument(const fs::path& path) { return json{{"path", path.string()}}.dump(); }

TEST(BuildCommands, inspectAnswersTheBundleOrAFailureRecord) {
    TempFolder folder("pw-bridge-inspect");
    const fs::path gmap = writeBundle(folder);
    const json bundle = answerOf(peer::call("img.inspect", pathArgument(gmap)))["bundle"];
    EXPECT_EQ(bundle["root"], gmap.string());
    EXPECT_EQ(bundle["familyId"], 7000);
    EXPECT_EQ(bundle["productId"], 2);
    // 3000 bytes of TRE and 9000 of RGN; Info.xml is not counted.
    EXPECT_EQ(bundle["payloadBytes"], 12000);
    // The bundle has none of these three, and they are answered as null. The keys must still be
    // there, because reading a missing key of a const json is undefined.
    EXPECT_TRUE(bundle["mdr"].is_null() && bundle["srt"].is_null() && bundle["typ"].is_null());
    EXPECT_EQ(bundle["tiles"][0]["files"].size(), 2u);

    // A folder without Info.xml is a successful call whose answer is a failure record. The whole
    // record is compared, so an extra key would fail here too.
    fs::create_directory(folder / "Maps");
    EXPECT_EQ(answerOf(peer::call("img.inspect", pathArgument(folder / "Maps"))),
              (json{{"failure", "notABundle"},
                    {"name", "Maps"},
                    {"message",
                     "Maps is not a Garmin map bundle: no Info.xml describing a map product was "
                     "found inside it."}}));
    // writeBundle would overwrite the first Roads.gmap, so the bad family gets a folder of its
    // own.
    TempFolder other("pw-bridge-inspect");
    // The -1 is read as a number and handed back in the record, so the refusal concerns its range
    // and not its syntax.
    const json bad = answerOf(peer::call("img.inspect", pathArgument(writeBundle(other, "-1"))));
    EXPECT_EQ(bad["failure"], "badNumber");
    EXPECT_EQ(bad["name"], "family ID");
    EXPECT_EQ(bad["value"], -1);
    // A missing argument is a call error and not a failure record. rfind with position 0 tests for
    // a prefix, and value_or turns an absent error into text that cannot match it.
    EXPECT_EQ(peer::call("img.inspect", "{}").error.value_or("").rfind("path: ", 0), 0u);
}

TEST(BuildCommands, mapFolderAndIndexAnswers) {
    TempFolder folder("pw-bridge-folder");
    EXPECT_EQ(peer::call("maps.isMapFolder", pathArgument(writeBundle(folder))).answer, "true");
    // A path that does not exist answers false and raises no error.
    EXPECT_EQ(peer::call("maps.isMapFolder", pathArgument(folder / "none")).answer, "false");

    // Without bytes the call fails, whereas bytes that are no index answer null further down.
    EXPECT_EQ(peer::call("img.readMDX").error, "no index given");
    // The lengths are passed explicitly because the data holds zero bytes, at which a plain
    // literal would be cut off. They must be kept equal to the literals: 14 here and 12 for each
    // piece appended below.
    std::string mdx("Midx\x64\x00\x0C\x00\x00\x00\x02\x00\x00\x00", 14);
    mdx += std::string("\0\0\0\0\0\0\x58\x1B\x09\x00\x00\x00", 12);
    mdx += std::string("\0\0\0\0\0\0\x58\x1B\x03\x00\x00\x00", 12);
    // The piece with 9 is appended before the piece with 3, yet the answer is [3,9], so the order
    // of the answer is not that of the input.
    EXPECT_EQ(peer::callBytes("img.readMDX", mdx, R"({"family":7000})").answer, "[3,9]");
    // A family above 65535 is no argument error; it answers null, as does input that is not an
    // index. Only a family of the wrong type fails the call.
    EXPECT_EQ(peer::callBytes("img.readMDX", mdx, R"({"family":70000})").answer, "null");
    EXPECT_EQ(peer::callBytes("img.readMDX", "not an index", R"({"family":7000})").answer, "null");
    EXPECT_EQ(peer::callBytes("img.readMDX", mdx, R"({"family":"x"})")
                  .error.value_or("")
                  .rfind("family: ", 0),
              0u);
}

// Collects the reported fractions in the order they arrive, so that the last one can be checked
// after the build.
struct Progress {
    std::vector<double> fractions;
    // A static member has no hidden this and so fits the C callback type; the object travels
    // through the context pointer instead.
    static void record(void* context, double fraction) {
        static_cast<Progress*>(context)->fractions.push_back(fraction);
    }
};

// Takes the arguments as text and not as json, so that a test can also pass something that does
// not parse. The build has its own C function because it takes a progress callback.
peer::Outcome build(const std::string& arguments, pw_progress_function progress = nullptr,
                    void* context = nullptr) {
    // Starts as null so that take can tell an error that was set from one that was not.
    char* error = nullptr;
    char* answer = pw_img_build(arguments.c_str(), progress, context, &error);
    return pathwright::bridge::testing::take(answer, error);
}

// Each step feeds the next: the inspected bundle goes to the build, the image to the listing, and
// a listed entry to the extraction. A mismatch between the JSON one call writes and the next one
// reads shows up here.
TEST(BuildCommands, buildThenListAndExtractWhatWasPacked) {
    TempFolder folder("pw-bridge-build");
    const json bundle =
        answerOf(peer::call("img.inspect", pathArgument(writeBundle(folder))))["bundle"];
    const fs::path output = folder / "gmapsupp.img";
    Progress progress;
    const json built = answerOf(build(json{{"bundle", bundle}, {"output", output.string()}}.dump(),
                                      &Progress::record, &progress));
    EXPECT_EQ(built, (json{{"image",
                            {{"fileName", "gmapsupp.img"},
                             {"bytes", fs::file_size(output)},
                             {"description", "Roads"}}}}));
    // ASSERT is needed because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_EQ(progress.fractions.back(), 1.0);

    const json listed = answerOf(peer::call("img.contents", pathArgument(output)))["contents"];
    EXPECT_EQ(listed["blockSize"], 8192);
    // Stops the test before entries[1] is read from a list that may be shorter.
    ASSERT_EQ(listed["entries"].size(), 4u);
    const json rgn = listed["entries"][1];
    // 9000 bytes do not fit in one block of 8192, so the entry takes two, 1 and 2.
    EXPECT_EQ(rgn,
              (json{{"name", "00000001"}, {"ext", "RGN"}, {"size", 9000}, {"blocks", {1, 2}}}));
    const auto extracted = peer::call(
        "img.extract", json{{"entry", rgn}, {"path", output.string()}, {"blockSize", 8192}}.dump());
    ASSERT_TRUE(extracted.answer) << extracted.error.value_or("");
    // The answer is a JSON string holding base64, so it is parsed first and decoded second.
    const auto bytes =
        pathwright::bridge::call::unbase64(json::parse(*extracted.answer).get<std::string>());
    // Two blocks hold 16384 bytes. Exactly 9000 must come back, so the extraction has to cut at
    // the entry's size and not at the block's end.
    EXPECT_EQ(bytes.bytes, std::string(9000, 'r'));

    EXPECT_EQ(peer::call("img.extract",
                         json{{"entry", {{"name", "x"}}}, {"path", "p"}, {"blockSize", 1}}.dump())
                  .error,
              "entry: missing field `ext`");
    // For a missing image img.extract fails the call with the system's message, while img.contents
    // below answers a failure record for the same path.
    EXPECT_EQ(
        peer::call(
            "img.extract",
            json{{"entry", rgn}, {"path", (folder / "none").string()}, {"blockSize", 8192}}.dump())
            .error,
        "No such file or directory");
    EXPECT_EQ(answerOf(peer::call("img.contents", pathArgument(folder / "none")))["failure"],
              "other");
}

TEST(BuildCommands, buildRefusesBadArgumentsBeforeWritingAnything) {
    TempFolder folder("pw-bridge-build-args");
    const json bundle =
        answerOf(peer::call("img.inspect", pathArgument(writeBundle(folder))))["bundle"];
    const fs::path output = folder / "out.img";
    EXPECT_EQ(build(json{{"output", output.string()}}.dump()).error,
              "bundle: invalid type: null, expected struct GarminMapBundle");
    EXPECT_EQ(build(json{{"bundle", bundle}}.dump()).error.value_or("").rfind("output: ", 0), 0u);
    EXPECT_EQ(build("not json").error.value_or("").rfind("the arguments are not JSON", 0), 0u);
    // Checked after all three refused builds, two of which named this output or could have left
    // something at it.
    EXPECT_FALSE(fs::exists(output));
    // The caller may pass null for the error pointer; the refusal then shows only as a null
    // answer.
    EXPECT_EQ(pw_img_build("{}", nullptr, nullptr, nullptr), nullptr);
}

TEST(BuildCommands, aBundleNoContainerHoldsIsAFailureRecord) {
    TempFolder folder("pw-bridge-build-big");
    json bundle = answerOf(peer::call("img.inspect", pathArgument(writeBundle(folder))))["bundle"];
    // Sparse files: the sizes count, no disk is used.
    struct Case {
        uint64_t size;
        const char* failure;
    };
    // Both sizes exceed 4 GB, so the 70 GiB case also shows that tooBig is reported ahead of
    // over4GB. The uint64_t operand matters: 5 << 30 is 5368709120, which overflows a 32-bit int.
    for (const Case& c : {Case{uint64_t{70} << 30, "tooBig"}, Case{uint64_t{5} << 30, "over4GB"}}) {
        SCOPED_TRACE(c.failure);
        const std::string tre = bundle["tiles"][0]["files"][1];
        fs::resize_file(tre, c.size);
        // The bundle was inspected before the file grew, so its total has to be brought up to date
        // by hand: the new size plus the 9000 bytes of the RGN.
        bundle["payloadBytes"] = c.size + 9000;
        const json answer = answerOf(
            build(json{{"bundle", bundle}, {"output", (folder / "out.img").string()}}.dump()));
        EXPECT_EQ(answer["failure"], c.failure);
        EXPECT_TRUE(answer["message"].is_string());
    }
    // Neither refusal may leave an output file behind.
    EXPECT_FALSE(fs::exists(folder / "out.img"));
}

}  // namespace
