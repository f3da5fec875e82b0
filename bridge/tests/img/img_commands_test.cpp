// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "pathwright.h"
#include "testkit/temp_folder.h"

namespace {

// Folds the two possible results of a C call into one text, with ok telling which of them it is.
struct TextOutcome {
    bool ok = false;
    std::string text;  // the answer, or the error text
};

// A null bytes pointer selects pw_call, any other pw_call_bytes. An empty string still counts as
// bytes given, since the pointer decides and not the length.
TextOutcome callText(const char* command, const std::string& arguments,
                     const std::string* bytes = nullptr) {
    char* error = nullptr;
    char* answer = bytes ? pw_call_bytes(command, arguments.c_str(),
                                         reinterpret_cast<const uint8_t*>(bytes->data()),
                                         bytes->size(), &error)
                         : pw_call(command, arguments.c_str(), &error);
    TextOutcome outcome;
    outcome.ok = answer != nullptr;
    // At most one of the two pointers is read and freed, the answer taking precedence. The text is
    // copied before it is freed, and the null check is there because building a std::string from
    // null is undefined.
    char* text = answer ? answer : error;
    outcome.text = text ? text : "";
    rd_string_free(text);
    return outcome;
}

// Every replace overwrites as many bytes as it writes, so the header stays 512 bytes long. That
// holds for a description of up to 439 bytes, as it starts at 0x49, which is 73.
std::string header(const std::string& description) {
    std::string bytes(512, '\0');
    bytes.replace(0x10, 6, "DSKIMG");
    bytes.replace(0x41, 6, "GARMIN");
    bytes.replace(0x49, description.size(), description);
    return bytes;
}

// The header followed by a directory of one empty subfile: the smallest container a unit takes.
std::string container(const std::string& description) {
    std::string bytes = header(description);
    // img.checkHeader accepts a header without this byte and the next, as the CheckHeader test
    // shows; they are set for the container that img.check reads from disk.
    bytes[0x40] = 1;
    bytes[0x61] = 9;
    std::string entry(512, '\xFF');
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow it,
    // here the zeros of the name. The length 16 is explicit to keep the trailing zero bytes: 1 + 8
    // + 3 + 4.
    entry.replace(0, 16,
                  std::string("\x01"
                              "00000001TRE\0\0\0\0",
                              16));
    entry.replace(16, 16, std::string(16, '\0'));
    return bytes + entry;
}

TEST(ImgCommands, Kind) {
    // The upper-case ending shows that case is ignored. The expected text has quotes of its own
    // because the answer is JSON.
    EXPECT_EQ(callText("img.kind", R"({"name":"Alps.GMAPI"})").text, R"("vector")");
    TextOutcome number = callText("img.kind", R"({"name":7})");
    EXPECT_FALSE(number.ok);
    EXPECT_EQ(number.text.rfind("name: ", 0), 0u) << number.text;
}

TEST(ImgCommands, CheckHeader) {
    const std::string bytes = header("Alps");
    // Only 512 bytes are handed over, yet the answer says 4096: the size is taken from the
    // argument and not measured on the header.
    EXPECT_EQ(callText("img.checkHeader", R"({"name":"a.img","bytes":4096})", &bytes).text,
              R"({"image":{"bytes":4096,"description":"Alps","fileName":"a.img"}})");
    const std::string tiny(10, '\0');
    auto refused = nlohmann::json::parse(
        callText("img.checkHeader", R"({"name":"a.img","bytes":1})", &tiny).text);
    // Bytes that are no header give a failure record, so the call itself succeeds; a bad argument,
    // as with -1 below, fails it.
    EXPECT_EQ(refused["failure"], "badHeader");
    // The header is looked for before any argument.
    TextOutcome none = callText("img.checkHeader", "{}");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.text, "no header given");
    TextOutcome negative = callText("img.checkHeader", R"({"name":"a.img","bytes":-1})", &bytes);
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(negative.text.rfind("bytes: ", 0), 0u) << negative.text;
}

TEST(ImgCommands, CheckOfAMissingFileIsARefusalNotAFailedCall) {
    TextOutcome missing = callText("img.check", R"({"path":"/nonexistent/map.img"})");
    ASSERT_TRUE(missing.ok) << missing.text;
    EXPECT_EQ(missing.text, R"({"failure":"other","message":"No such file or directory"})");
    // The test makes no file at this path, yet the failure is raster and not other, so the ending
    // of the name is judged before the file is looked for.
    auto raster = nlohmann::json::parse(callText("img.check", R"({"path":"/x/sheet.jnx"})").text);
    EXPECT_EQ(raster["failure"], "raster");
    EXPECT_EQ(raster["name"], "sheet.jnx");
    TextOutcome noPath = callText("img.check", "{}");
    EXPECT_FALSE(noPath.ok);
    EXPECT_EQ(noPath.text.rfind("path: ", 0), 0u);
}

TEST(ImgCommands, CheckOfAFile) {
    const pathwright::testkit::TempFolder temp("pw-img-cmd");
    const auto path = temp / "map.img";
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before img.check opens it.
    std::ofstream(path, std::ios::binary) << container("Tour");
    auto answer = nlohmann::json::parse(
        callText("img.check", nlohmann::json{{"path", path.string()}}.dump()).text);
    EXPECT_EQ(answer["image"]["description"], "Tour");
    // A header of 512 bytes plus a directory entry of 512.
    EXPECT_EQ(answer["image"]["bytes"], 1024);
}

TEST(ImgCommands, Message) {
    struct Case {
        const char* arguments;
        const char* starts;
    };
    // Only the start of each message is compared. "product ID" is matched exactly, and "Product
    // ID" falls back to the family wording. Gigabytes are decimal, so 4500000000 prints as 4.5 GB.
    // A missing name leaves an empty place before " is a locked map", and an unknown failure comes
    // back as its own code.
    for (Case c :
         {Case{R"({"failure":"badNumber","name":"product ID","value":70000})",
               "\"The map bundle's product ID is 70000,"},
          Case{R"({"failure":"badNumber","name":"Product ID","value":5})",
               "\"The map bundle's family ID is 5,"},
          Case{R"({"failure":"locked"})", "\" is a locked map: "},
          Case{R"({"failure":"over4GB","bytes":4500000000})", "\"The map would make a 4.5 GB file"},
          Case{R"({"failure":"notABundle","name":"Maps"})", "\"Maps is not a Garmin map bundle"},
          Case{R"({"failure":"somethingNew"})", "\"somethingNew\""},
          Case{R"({"failure":"other","name":null})", "\"other\""}}) {
        SCOPED_TRACE(c.arguments);
        TextOutcome outcome = callText("img.message", c.arguments);
        ASSERT_TRUE(outcome.ok) << outcome.text;
        EXPECT_EQ(outcome.text.rfind(c.starts, 0), 0u) << outcome.text;
    }
    // A field of the wrong type fails the call, unlike an unknown failure code, which still gets
    // an answer.
    TextOutcome textBytes = callText("img.message", R"({"failure":"over4GB","bytes":"big"})");
    EXPECT_FALSE(textBytes.ok);
    EXPECT_EQ(textBytes.text.rfind("bytes: ", 0), 0u);
}

TEST(ImgCommands, BuildIsNotAnImgCommand) {
    // Building is reached through pw_img_build, and the general call must not know the name.
    EXPECT_EQ(callText("img.build", "{}").text, "no such call: img.build");
}

}  // namespace
