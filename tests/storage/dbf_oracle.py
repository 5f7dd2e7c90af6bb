#!/usr/bin/python3
"""Reads dBase tables for the stateful dBase test, as two outside readers see them: dbfread
(python3-dbfread) and GDAL's OGR (python3-gdal, the library ogrinfo runs on). One table per
request, so that the test pays for starting Python once.

Request, one line: the table's path, a tab, and the encoding GDAL is to be given (empty: the one
the table's language driver byte names, as GDAL reads it by itself).
Answer, lines ended by "\\n", values separated by "\\x1f", None written as "\\x1e":
  H <version> <language driver byte> <records in the header>
  F name type length decimals          one per field, as dbfread reads them
  R values...                          one per record, as dbfread gives them: texts as decoded,
                                       numbers as their stored text, logical T, F or empty,
                                       dates YYYYMMDD, memos their text
  G values...                          one per feature, as GDAL gives them (its own text forms)
  E reader message                     instead of R (dbfread) or G (gdal) lines, when that reader
                                       refused the table
  .                                    the end of the answer
"""
import sys

import dbfread

try:
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    gdal.PushErrorHandler("CPLQuietErrorHandler")
except ImportError:  # GDAL's Python binding missing: dbfread alone
    ogr = None

SEP, NONE = "\x1f", "\x1e"


class Raw(dbfread.FieldParser):
    """The stored text of numbers (so that no digit is lost to a float), logical values as one
    letter, dates as eight digits; texts and memos as dbfread decodes them."""

    def parseN(self, field, data):
        super().parseN(field, data)  # refuses what dbfread refuses
        s = data.strip().decode("ascii")
        return s if s else None

    def parseF(self, field, data):
        super().parseF(field, data)
        s = data.strip().decode("ascii")
        return s if s else None

    def parseL(self, field, data):
        v = super().parseL(field, data)
        return None if v is None else ("T" if v else "F")

    def parseD(self, field, data):
        v = super().parseD(field, data)
        return None if v is None else "%04d%02d%02d" % (v.year, v.month, v.day)


def text(v):
    if v is None:
        return NONE
    if isinstance(v, bytes):
        return v.decode("latin-1")
    return str(v)


def answer(path, gdal_encoding):
    out = []
    try:
        # Whole, as dbfread reads by itself; then the exact forms.
        list(dbfread.DBF(path, char_decode_errors="strict"))
        table = dbfread.DBF(path, char_decode_errors="strict", parserclass=Raw)
        h = table.header
        out.append("H %d %d %d" % (h.dbversion, h.language_driver, h.numrecords))
        for f in table.fields:
            out.append("F" + SEP + SEP.join([f.name, f.type, str(f.length), str(f.decimal_count)]))
        for r in table:
            out.append("R" + SEP + SEP.join(text(v) for v in r.values()))
    except Exception as e:  # dbfread refuses the table
        out.append("E" + SEP + "dbfread: " + type(e).__name__ + ": " + str(e).replace("\n", " "))
    if ogr is not None:
        try:
            options = ["ENCODING=" + gdal_encoding] if gdal_encoding else []
            ds = gdal.OpenEx(path, gdal.OF_VECTOR, open_options=options)
            layer = ds.GetLayer(0)
            n = layer.GetLayerDefn().GetFieldCount()
            rows = []
            for feature in layer:
                rows.append("G" + SEP + SEP.join(feature.GetFieldAsString(i) if feature.IsFieldSetAndNotNull(i) else NONE
                                                 for i in range(n)))
            del layer, ds
            out.extend(rows)
        except Exception as e:
            out.append("E" + SEP + "gdal: " + str(e).replace("\n", " "))
    out.append(".")
    return "\n".join(out) + "\n"


def main():
    # Whatever a reader gives is written, undecodable bytes escaped, so that the answer always ends.
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", errors="backslashreplace", closefd=False)
    for line in sys.stdin:
        path, _, encoding = line.rstrip("\n").partition("\t")
        try:
            out.write(answer(path, encoding))
        except Exception as e:
            out.write("E" + SEP + "oracle: " + str(e).replace("\n", " ") + "\n.\n")
        out.flush()


if __name__ == "__main__":
    main()
