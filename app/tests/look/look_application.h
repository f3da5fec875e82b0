// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pathwright::look::test {

/// Makes the one QApplication the look's tests need (fonts, pixmaps, widgets) on first call;
/// it lives until the test program ends.
void needApplication();

}  // namespace pathwright::look::test
