#!/usr/bin/env python3
"""Prints each entry of a zip archive, in the archive's order, one a line:

    NAME SHA256 YYYY-MM-DDTHH:MM:SS SYSTEM ATTRIBUTES

(SYSTEM the entry's host system, 0 for MS-DOS; ATTRIBUTES its external
attributes in hexadecimal), for the release check to compare with the files
beside it. Fails when the archive cannot be read or an entry is damaged.

    tests/release/archive-entries.py ARCHIVE
"""
import hashlib
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    damaged = archive.testzip()
    if damaged:
        sys.exit(f"{sys.argv[1]}: the entry {damaged} is damaged")
    for entry in archive.infolist():
        digest = hashlib.sha256(archive.read(entry)).hexdigest()
        stamp = "%04d-%02d-%02dT%02d:%02d:%02d" % entry.date_time
        print(entry.filename, digest, stamp, entry.create_system, "%x" % entry.external_attr)
