#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# libpathwright's dynamic symbol table holds the C interface and nothing else: every name it
# defines starts with pw_, rd_ or bm_, and every entry pathwright.h declares is there.
# Usage: exports_test.sh <libpathwright.so> <pathwright.h>
set -euo pipefail
library=$1
header=$2

defined=$(nm -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
stray=$(grep -Ev '^(pw|rd|bm)_' <<<"$defined" || true)
if [ -n "$stray" ]; then
  echo "libpathwright exports $(wc -l <<<"$stray") symbols outside pw_, rd_, bm_, among them:"
  head -20 <<<"$stray"
  exit 1
fi

declared=$(grep -oE '^PW_EXPORT[^(]*\b(pw|rd|bm)_[a-z0-9_]+\(' "$header" |
  grep -oE '\b(pw|rd|bm)_[a-z0-9_]+\($' | tr -d '(' | sort -u)
[ -n "$declared" ] || { echo "found no PW_EXPORT entry in $header"; exit 1; }
missing=$(comm -23 <(echo "$declared") <(echo "$defined"))
if [ -n "$missing" ]; then
  echo "pathwright.h declares entries the library does not export:"
  echo "$missing"
  exit 1
fi
echo "libpathwright exports $(wc -l <<<"$defined") symbols, all of the C interface"
