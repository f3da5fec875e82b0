// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/encoding.h"
#include "text/numbers.h"
#include "text/paths.h"
#include "text/unicode.h"
