#!/usr/bin/python3
"""Compares a dBase table with an export of it, as three independent readers see them.

Usage: check_dbf_export.py SOURCE ENCODING EXPORT [EXPORT ...]
Prints one line per difference (nothing when every export has the source's fields, each with its
kind, width and decimals, and its values): dbfread for values and field definitions, pyshp's
reader and GDAL's OGR for the field definitions as GIS programs take them. ENCODING "cpg": the
one the .cpg beside the source names. Names compare without case, a float field as a number one.
"""
import sys

import dbfread
import shapefile
from osgeo import ogr

ogr.UseExceptions()
source, encoding, exports = sys.argv[1], sys.argv[2], sys.argv[3:]
if encoding == "cpg":  # as the .cpg beside the source names it, else as its header says
    try:
        with open(source[:-3] + "cpg") as f:
            named = f.read().strip().lower()
        encoding = {"1252": "cp1252", "ansi 1252": "cp1252", "88591": "latin1", "8859-1": "latin1"}.get(named, named)
    except OSError:
        encoding = None


def same_kind(fields):
    # Names compare as dBase compares them, without case; a float field is a number field.
    return [(n.upper(), "N" if t == "F" else t) + tuple(rest) for n, t, *rest in fields]


def fields_dbfread(path, enc):
    t = dbfread.DBF(path, encoding=enc, char_decode_errors="replace")
    return [(f.name, f.type, f.length, f.decimal_count) for f in t.fields], [list(r.values()) for r in t]


def fields_pyshp(path):
    with open(path, "rb") as f:
        r = shapefile.Reader(dbf=f)
        return [tuple(x[:4]) for x in r.fields[1:]]


def fields_ogr(path):
    ds = ogr.Open(path)
    d = ds.GetLayer(0).GetLayerDefn()
    out = [(d.GetFieldDefn(i).GetName().upper(), d.GetFieldDefn(i).GetWidth(), d.GetFieldDefn(i).GetPrecision()) for i in range(d.GetFieldCount())]
    ds = None
    return out


want_fields, want_rows = fields_dbfread(source, encoding)
for e in exports:
    got_fields, got_rows = fields_dbfread(e, None)
    if same_kind(got_fields) != same_kind(want_fields):
        print(e, "dbfread fields", got_fields, "!=", want_fields)
    if got_rows != want_rows:
        for i, (a, b) in enumerate(zip(got_rows, want_rows)):
            if a != b:
                print(e, "row", i, a, "!=", b)
                break
        if len(got_rows) != len(want_rows):
            print(e, len(got_rows), "rows, not", len(want_rows))
    if same_kind(fields_pyshp(e)) != same_kind(fields_pyshp(source)):
        print(e, "pyshp fields", fields_pyshp(e), "!=", fields_pyshp(source))
    if fields_ogr(e) != fields_ogr(source):
        print(e, "OGR fields", fields_ogr(e), "!=", fields_ogr(source))
