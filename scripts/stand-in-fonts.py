#!/usr/bin/python3
"""Writes DejaVu Sans and DejaVu Sans Mono under the names of the families the program asks for
on Windows (Segoe UI, Consolas) into one folder, for the Windows lane: Wine has neither font,
and a Qt font request resolves only to a family some font file names.

Usage: stand-in-fonts.py DEJAVU_FOLDER OUT_FOLDER
"""
import os
import sys

from fontTools.ttLib import TTFont

# Windows family -> the DejaVu family that stands in, by the style suffix of its files.
STAND_INS = {
    "Segoe UI": "DejaVuSans",
    "Consolas": "DejaVuSansMono",
}
STYLES = ["", "-Bold", "-Oblique", "-BoldOblique"]

FAMILY, FULL_NAME, POSTSCRIPT_NAME, TYPOGRAPHIC_FAMILY = 1, 4, 6, 16


def rename(source, target, family):
    font = TTFont(source)
    names = font["name"]
    style = names.getDebugName(2)
    plain = style in ("Regular", "Book")  # DejaVu calls its upright weight Book
    full = family if plain else f"{family} {style}"
    postscript = family.replace(" ", "") + ("" if plain else "-" + style.replace(" ", ""))
    for record in names.names:
        value = {
            FAMILY: family,
            TYPOGRAPHIC_FAMILY: family,
            FULL_NAME: full,
            POSTSCRIPT_NAME: postscript,
        }.get(record.nameID)
        if value is not None:
            record.string = value
    # Written aside and moved, so that a run cut short leaves no half-written font.
    partial = target + ".part"
    font.save(partial)
    os.replace(partial, target)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    dejavu, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    for family, base in STAND_INS.items():
        for style in STYLES:
            target = os.path.join(out, family.replace(" ", "") + style + ".ttf")
            if not os.path.exists(target):
                rename(os.path.join(dejavu, base + style + ".ttf"), target, family)


if __name__ == "__main__":
    main()
