#!/usr/bin/env python3
"""Writes dialog template 102, the main dialog, as a binary DLGTEMPLATEEX.

The layout lives here rather than as a DIALOGEX statement in the resource
script because windres stores every control class name in capitals: the
progress bar's class must be stored as "msctls_progress32", exactly as
written. The resource script takes the bytes written here as they stand.

Control identifiers are read from ui/resource.h, so the code and the
template cannot disagree about them.

usage: make-dialog.py RESOURCE_H OUTPUT.bin
"""
import re
import struct
import sys

WS_POPUP = 0x80000000
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_CAPTION = 0x00C00000
WS_BORDER = 0x00800000
WS_SYSMENU = 0x00080000
WS_GROUP = 0x00020000
WS_TABSTOP = 0x00010000
WS_EX_APPWINDOW = 0x00040000
DS_MODALFRAME = 0x80
DS_SETFONT = 0x40
BS_PUSHBUTTON = 0x0
BS_GROUPBOX = 0x7
BS_MULTILINE = 0x2000
ES_MULTILINE = 0x4
ES_READONLY = 0x800
SS_LEFT = 0x0

# Predefined control classes are stored by ordinal, others by name.
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
PROGRESS = "msctls_progress32"

# No minimise or maximise box and a fixed size; its own taskbar button.
DIALOG_STYLE = (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
                | DS_MODALFRAME | DS_SETFONT)
DIALOG_EX_STYLE = WS_EX_APPWINDOW
DIALOG_RECT = (0, 0, 252, 211)
CAPTION = "KDX-T36用ファームウェア・バージョンアップソフト"
FONT_POINTS, FONT_WEIGHT, FONT_ITALIC, FONT_CHARSET = 11, 400, 0, 128  # Shift-JIS
FONT_FACE = "MS UI Gothic"

TEXT_BOX = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY
GROUP_BOX = WS_CHILD | WS_VISIBLE | BS_GROUPBOX

# Template order is tab order: only the start button has WS_TABSTOP.
# (identifier name, class, text, style, (x, y, width, height))
CONTROLS = (
    ("IDC_START_BUTTON", BUTTON, "アップデート開始",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_MULTILINE | BS_PUSHBUTTON,
     (85, 186, 75, 19)),
    ("IDC_DESCRIPTION", EDIT, "", TEXT_BOX, (12, 15, 228, 33)),
    ("IDC_MESSAGE", EDIT, "", TEXT_BOX, (12, 75, 228, 78)),
    # Placeholder only: the dialog puts the file version here at start-up.
    ("IDC_VERSION_LABEL", STATIC, "Version x.xx",
     WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, (205, 198, 40, 8)),
    ("IDC_STATIC", BUTTON, "", GROUP_BOX, (7, 7, 238, 47)),
    ("IDC_STATIC", BUTTON, "メッセージ", GROUP_BOX, (7, 62, 238, 97)),
    ("IDC_PROGRESS", PROGRESS, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
     (12, 166, 228, 14)),
)


def read_identifiers(path):
    """The #define NAME NUMBER lines of a header, as a name -> int map."""
    ids = {}
    pattern = re.compile(r"^\s*#define\s+(\w+)\s+\(?(-?\d+)\)?\s*$")
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = pattern.match(line)
            if match:
                ids[match.group(1)] = int(match.group(2))
    return ids


def text(value):
    """A zero-terminated UTF-16 string field."""
    return value.encode("utf-16-le") + b"\0\0"


def name_or_ordinal(value):
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value)
    return text(value)


def align4(data):
    return data + bytes(-len(data) % 4)


def template(ids):
    out = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, DIALOG_EX_STYLE,
                      DIALOG_STYLE, len(CONTROLS), *DIALOG_RECT)
    out += text("")  # no menu
    out += text("")  # the system's dialog class
    out += text(CAPTION)
    out += struct.pack("<HHBB", FONT_POINTS, FONT_WEIGHT, FONT_ITALIC,
                       FONT_CHARSET)
    out += text(FONT_FACE)
    for name, window_class, caption, style, rect in CONTROLS:
        out = align4(out)
        control_id = ids[name] & 0xFFFFFFFF  # -1 is stored as 0xFFFFFFFF
        out += struct.pack("<IIIhhhhI", 0, 0, style, *rect, control_id)
        out += name_or_ordinal(window_class)
        out += text(caption)
        out += struct.pack("<H", 0)  # no creation data
    return out


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    data = template(read_identifiers(sys.argv[1]))
    with open(sys.argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
