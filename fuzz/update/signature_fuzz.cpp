// SPDX-License-Identifier: GPL-3.0-or-later
// A minisign key and signature read from any text: a key only from a well-formed key line, and
// no signature text made up by the fuzzer ever passes for the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/signature.h"

namespace {

const std::filesystem::path& signedFile() {
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("pathwright-fuzz-signature-" + std::to_string(::getpid()));
        std::ofstream(path) << "the archive";
        return path;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pathwright;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto key = kit::SigningKey::parse(text))
        if (key->idText().size() != 16) std::abort();
    // A fixed key the fuzzer cannot sign with.
    const auto key =
        kit::SigningKey::parse("RWT/euy08M3zW5asxBdXbx7xpjQnzazQr4evBol9apfaTZPzzQXnveSm");
    if (!key) std::abort();
    if (kit::checkSignature(signedFile(), text, *key)) std::abort();
    return 0;
}
