#pragma once

#include "xml/document.h"
#include "xml/query.h"
