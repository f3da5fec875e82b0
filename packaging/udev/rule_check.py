#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Matches a udev rules file against a table of USB devices, as udev would, and checks which of
them the rules give to the user at the seat (TAG "uaccess"). Usage: rule_check.py RULES-FILE

udev itself needs a real device in /sys to test a rule, so this reads the rule's own lines: only
the keys and operators below are understood, and anything else fails the check rather than being
skipped."""

import fnmatch
import re
import sys

# (what it is, the device's properties, whether the seat's user may open it)
DEVICES = [
    ("a Garmin unit over MTP", {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_device",
                                    "ATTR{idVendor}": "091e", "ATTR{idProduct}": "4cda"}, True),
    ("a Garmin unit with an older USB id", {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_device",
                                       "ATTR{idVendor}": "091e", "ATTR{idProduct}": "0003"}, True),
    ("a Garmin watch", {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_device",
                      "ATTR{idVendor}": "091e", "ATTR{idProduct}": "4f42"}, True),
    ("a Garmin unit's interface, not the device node",
     {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_interface", "ATTR{idVendor}": "091e"}, False),
    ("a Garmin drive's block device", {"SUBSYSTEM": "block", "ENV{DEVTYPE}": "disk",
                                       "ATTR{idVendor}": "091e"}, False),
    ("an MTP phone of another maker", {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_device",
                                       "ATTR{idVendor}": "04e8", "ATTR{idProduct}": "6860"}, False),
    ("a vendor id that only starts like Garmin's",
     {"SUBSYSTEM": "usb", "ENV{DEVTYPE}": "usb_device", "ATTR{idVendor}": "0910",
      "ATTR{idProduct}": "4cda"}, False),
]

MATCH_KEYS = re.compile(r"^(SUBSYSTEM|ACTION|KERNEL|ENV\{\w+\}|ATTR\{\w+\})$")
TOKEN = re.compile(r'\s*([A-Z]+(?:\{\w+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')


def rules(path):
    """Each rule as a list of (key, operator, value), continuation lines joined."""
    text = open(path, encoding="utf-8").read().replace("\\\n", "")
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        tokens, pos = [], 0
        while pos < len(line):
            found = TOKEN.match(line, pos)
            if not found:
                raise SystemExit(f"{path}:{number}: cannot read the rule from: {line[pos:]}")
            tokens.append(found.groups())
            pos = found.end()
        yield number, tokens


def matches(pattern, value):
    return value is not None and any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def tags(rule_list, device):
    given = set()
    for number, tokens in rule_list:
        conditions = [t for t in tokens if t[1] in ("==", "!=")]
        for key, _, _ in conditions:
            if not MATCH_KEYS.match(key):
                raise SystemExit(f"line {number}: this check cannot evaluate the key {key}")
        if not all(matches(value, device.get(key)) == (op == "==")
                   for key, op, value in conditions):
            continue
        for key, op, value in tokens:
            if op in ("==", "!="):
                continue
            if key != "TAG" or op not in ("+=", "="):
                raise SystemExit(f"line {number}: this check cannot apply {key}{op}")
            if op == "=":
                given.clear()
            given.add(value)
    return given


def main():
    rule_list = list(rules(sys.argv[1]))
    failed = 0
    for what, device, expected in DEVICES:
        opens = "uaccess" in tags(rule_list, device)
        ok = opens == expected
        failed += not ok
        print(f"{'PASS' if ok else 'FAIL'}  {what}: {'opens' if opens else 'stays closed'}"
              f" without root")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
