// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/main.h"

// The window program joins the system bus (waking from sleep), and libdbus keeps a buffer of its
// own until the process ends; LeakSanitizer (the sanitizer tree) is told it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) { return pathwright::app::Main::main(argc, argv); }
