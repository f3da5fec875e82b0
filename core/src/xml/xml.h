// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "xml/document.h"
#include "xml/query.h"
