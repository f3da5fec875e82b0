// SPDX-License-Identifier: GPL-3.0-or-later
// One command on one file as a whole process, the way the benchmarks time us against gpsbabel:
// call_file COMMAND FILE reads the file, calls the command with its bytes and prints the answer's
// length, so /usr/bin/time -v sees everything the program would do with it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "pathwright.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: call_file COMMAND FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 2;
    }
    // One read of the whole file, as the program's own file reading does.
    in.seekg(0, std::ios::end);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    char* error = nullptr;
    char* answer = pw_call_bytes(argv[1], "{}", reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 bytes.size(), &error);
    if (!answer) {
        std::fprintf(stderr, "%s\n", error ? error : "no answer");
        rd_string_free(error);
        return 1;
    }
    std::printf("%zu\n", std::strlen(answer));
    rd_string_free(answer);
    return 0;
}
