// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::app {

/// The program's one entry: the start-up steps every run takes, then a scripted run, a command
/// or the windowed program. Gives the process's exit status.
class Main {
  public:
    Main() = delete;
    static int main(int argc, char** argv);
};

}  // namespace pathwright::app
