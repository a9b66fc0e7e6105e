#!/usr/bin/python3
"""Derives the five embedded TrueType fonts in ui/fonts/ from their published sources.

Run once by hand when the fonts change; the outputs are committed, so a build
needs neither this script nor the network. Needs Debian's python3-fonttools
and python3-brotli (the sources are WOFF2), and npm when no --from is given.

    tools/fonts/make_fonts.py [--from DIR] [--out ui/fonts]

DIR holds the two npm packages unpacked as DIR/archivo/ and
DIR/dela-gothic-one/ (each with its files/ and LICENSE); without it the
script fetches the pinned versions with `npm pack` into a temporary folder.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
from fontTools.varLib import instancer

PACKAGES = {
    "archivo": "@fontsource-variable/archivo@5.3.0",
    "dela-gothic-one": "@fontsource/dela-gothic-one@5.3.0",
}
ARCHIVO_SOURCE = "archivo/files/archivo-latin-wdth-normal.woff2"   # weight and width axes
DELA_SOURCE = "dela-gothic-one/files/dela-gothic-one-japanese-400-normal.woff2"


def span(first, last):
    return list(range(first, last + 1))


LATIN = (span(0x20, 0x7E) + span(0xA0, 0xFF) + span(0x2013, 0x2014) + span(0x2018, 0x201A)
         + span(0x201C, 0x201D) + [0x2022, 0x2026] + span(0x2190, 0x2193))
JAPANESE = span(0x3000, 0x3002) + span(0x30A0, 0x30FE) + span(0xFF01, 0xFF0A) + span(0xFF0C, 0xFF0F)

# slot: file, weight, width axis, OS/2 width class, style name
ARCHIVO_INSTANCES = [
    ("archivo-black-expanded.ttf", 900, 125.0, 7, "Black Expanded"),
    ("archivo-black-extracondensed.ttf", 900, 62.5, 2, "Black ExtraCondensed"),
    ("archivo-bold.ttf", 700, 100.0, 5, "Bold"),
    ("archivo-medium.ttf", 500, 100.0, 5, "Medium"),
]
DELA_FILE = "dela-gothic-one.ttf"


def fetch_packages(into):
    for folder, spec in PACKAGES.items():
        out = subprocess.run(["npm", "pack", "--silent", spec], cwd=into, check=True,
                             capture_output=True, text=True).stdout.strip().splitlines()[-1]
        with tarfile.open(os.path.join(into, out)) as tar:
            # Only plain files and folders below the target: a package cannot write elsewhere.
            for m in tar.getmembers():
                if not (m.isfile() or m.isdir()) or os.path.isabs(m.name) or ".." in m.name.split("/"):
                    sys.exit(f"{spec}: refusing archive entry {m.name!r}")
            tar.extractall(os.path.join(into, folder + ".unpacked"))
        os.rename(os.path.join(into, folder + ".unpacked", "package"), os.path.join(into, folder))


def add_rotated_arrow(font, source_cp, new_cp, new_name):
    """Adds new_cp as source_cp's glyph turned a quarter clockwise.

    The Latin source maps the up and down arrows but not left and right; the
    menu's footer shows all four, so the missing two are the same drawing
    turned, centred on the en dash's height and spaced like the originals."""
    cmap = font.getBestCmap()
    if new_cp in cmap:
        return False
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    src = cmap[source_cp]
    sg = glyf[src]
    sg.recalcBounds(glyf)
    advance, lsb = hmtx[src]
    rsb = advance - lsb - (sg.xMax - sg.xMin)
    dash = glyf[cmap[0x2013]]
    dash.recalcBounds(glyf)
    axis = (dash.yMin + dash.yMax) / 2
    # (x, y) -> (y, -x), then moved so the left side bearing stays and the
    # shaft sits on the dash's axis
    dx = lsb - sg.yMin
    dy = axis + (sg.xMin + sg.xMax) / 2
    rec = DecomposingRecordingPen(glyph_set)
    glyph_set[src].draw(rec)
    pen = TTGlyphPen(None)
    rec.replay(TransformPen(pen, (0, -1, 1, 0, dx, dy)))
    glyph = pen.glyph()
    glyph.recalcBounds(glyf)
    order = font.getGlyphOrder() + [new_name]
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    glyf[new_name] = glyph
    hmtx[new_name] = (int(round((sg.yMax - sg.yMin) + lsb + rsb)), glyph.xMin)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[new_cp] = new_name
    font["maxp"].numGlyphs = len(order)
    return True


def set_names(font, family, style):
    name = font["name"]
    full = f"{family} {style}".strip()
    ps = family.replace(" ", "") + "-" + (style or "Regular").replace(" ", "")
    keep = {0, 3, 5, 7, 8, 9, 11, 12, 13, 14}
    name.names = [n for n in name.names if n.nameID in keep]
    for nid, text in ((1, full), (2, "Regular"), (4, full), (6, ps), (16, family), (17, style or "Regular")):
        name.setName(text, nid, 3, 1, 0x409)
    name.setName(f"{ps}; derived subset", 3, 3, 1, 0x409)


def only_format4_cmap(font):
    """One Windows Unicode BMP subtable: the one every reader handles."""
    best = font.getBestCmap()
    table = cmap_format_4(4)
    table.platformID, table.platEncID, table.language = 3, 1, 0
    table.cmap = {cp: g for cp, g in best.items() if cp <= 0xFFFF}
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [table]
    font["cmap"] = cmap


def subset_font(font, unicodes):
    opts = subset.Options()
    opts.unicodes = unicodes
    opts.layout_features = ["kern"]       # pair kerning is the only layout the canvas applies
    opts.notdef_outline = True            # the missing-glyph box is drawn for unmapped characters
    opts.notdef_glyph = True
    opts.hinting = False
    opts.glyph_names = False
    opts.name_IDs = ["*"]
    opts.name_languages = [0x409]
    opts.drop_tables += ["vhea", "vmtx", "VORG", "STAT", "gasp", "DSIG", "meta"]
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=unicodes)
    sub.subset(font)


def check_kerning_readable(font, label):
    """The canvas reads pair lookups whose first value is an x advance only."""
    if "GPOS" not in font:
        return
    for lookup in font["GPOS"].table.LookupList.Lookup:
        if lookup.LookupType != 2:
            continue
        for st in lookup.SubTable:
            if (st.ValueFormat1, st.ValueFormat2) != (4, 0):
                print(f"warning: {label}: pair lookup with value formats {st.ValueFormat1}, {st.ValueFormat2}",
                      file=sys.stderr)


def save(font, path, unicodes, label):
    font.flavor = None
    font.recalcTimestamp = False   # the source's date: the same sources give the same bytes
    font.save(path)
    back = TTFont(path)
    cmap = back.getBestCmap()
    missing = [cp for cp in unicodes if cp not in cmap]
    check_kerning_readable(back, label)
    print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes, {len(back.getGlyphOrder())} glyphs, "
          f"{len(cmap)} code points, upm {back['head'].unitsPerEm}, hhea {back['hhea'].ascent}/{back['hhea'].descent}, "
          f"OS/2 {back['OS/2'].usWeightClass}/{back['OS/2'].usWidthClass}, tables {' '.join(sorted(back.keys()))}")
    if missing:
        print(f"  missing: {' '.join('U+%04X' % cp for cp in missing)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--from", dest="src", help="folder with the unpacked packages")
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "ui", "fonts"))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    with tempfile.TemporaryDirectory() as tmp:
        src = args.src
        if not src:
            fetch_packages(tmp)
            src = tmp
        for file, weight, width, width_class, style in ARCHIVO_INSTANCES:
            font = TTFont(os.path.join(src, ARCHIVO_SOURCE))
            font = instancer.instantiateVariableFont(font, {"wght": weight, "wdth": width})
            font["OS/2"].usWeightClass = weight
            font["OS/2"].usWidthClass = width_class
            added = [add_rotated_arrow(font, 0x2191, 0x2192, "arrowright"),
                     add_rotated_arrow(font, 0x2193, 0x2190, "arrowleft")]
            set_names(font, "Archivo", style)
            subset_font(font, LATIN)
            only_format4_cmap(font)
            save(font, os.path.join(args.out, file), LATIN, file)
            if any(added):
                print("  U+2190 and U+2192 drawn from U+2193 and U+2191 turned a quarter")

        font = TTFont(os.path.join(src, DELA_SOURCE))
        set_names(font, "Dela Gothic One", "")
        subset_font(font, JAPANESE)
        only_format4_cmap(font)
        save(font, os.path.join(args.out, DELA_FILE), JAPANESE, DELA_FILE)

        shutil.copyfile(os.path.join(src, "archivo", "LICENSE"), os.path.join(args.out, "OFL-Archivo.txt"))
        shutil.copyfile(os.path.join(src, "dela-gothic-one", "LICENSE"),
                        os.path.join(args.out, "OFL-DelaGothicOne.txt"))


if __name__ == "__main__":
    main()
