// SPDX-License-Identifier: GPL-3.0-or-later
// The version file's decoder on any body: a release with a numbered version, or one of its
// refusals: unreadable, whose text is at most the body's first 80 bytes made valid; no Linux
// version; or a field too long, which the body must then hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "update/release.h"
#include "update/version_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pathwright;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto decoded = kit::decodeVersionFile(body, "https://example.test/version.json");
    if (decoded) {
        if (kit::VersionNumber::parts(decoded->version).empty()) std::abort();
        return 0;
    }
    const auto& error = decoded.error();
    switch (error.kind) {
        case kit::CheckError::Kind::unreadable:
            if (error.text != base::utf8::lenient(body.substr(0, 80))) std::abort();
            break;
        case kit::CheckError::Kind::noLinuxVersion:
            break;
        case kit::CheckError::Kind::tooLong:
            if (size <= kit::versionTextBytes) std::abort();
            break;
        default:
            std::abort();
    }
    return 0;
}
