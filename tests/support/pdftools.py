"""PDF documents checked with poppler's tools (pdfinfo, pdftotext -bbox,
pdffonts, pdftoppm): the document information, the words of each page with
their boxes in points, the fonts and the pages as pixels."""

import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET


def _run(args, pdf):
    with tempfile.TemporaryDirectory(prefix="vekpdf_") as d:
        path = os.path.join(d, "doc.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        done = subprocess.run(args + [path] + (["-"] if args[0] == "pdftotext" else []),
                              capture_output=True, check=True)
        return done.stdout


def info(pdf):
    """pdfinfo's fields ("Pages", "Page size", "Title", "Author", ...)."""
    out = _run(["pdfinfo", "-enc", "UTF-8"], pdf).decode("utf-8", "replace")
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            fields[k.strip()] = v.strip()
    return fields


def page_size(pdf):
    """(width, height) of the first page in points, rounded."""
    m = re.match(r"([0-9.]+) x ([0-9.]+) pts", info(pdf)["Page size"])
    return round(float(m.group(1))), round(float(m.group(2)))


class Word:
    def __init__(self, e):
        self.text = e.text or ""
        self.x0, self.y0 = float(e.get("xMin")), float(e.get("yMin"))
        self.x1, self.y1 = float(e.get("xMax")), float(e.get("yMax"))

    def __repr__(self):
        return "%r@(%.2f,%.2f-%.2f,%.2f)" % (self.text, self.x0, self.y0, self.x1, self.y1)


def words(pdf):
    """The words of each page, a list per page, in reading order."""
    out = _run(["pdftotext", "-bbox", "-enc", "UTF-8"], pdf).decode("utf-8")
    out = re.sub(r"<!DOCTYPE[^>]*>", "", out)
    root = ET.fromstring(out)
    pages = []
    for page in root.iter("{http://www.w3.org/1999/xhtml}page"):
        pages.append([Word(w) for w in page.iter("{http://www.w3.org/1999/xhtml}word")])
    return pages


def lines(page_words, tolerance=1.0):
    """Words of a page grouped into lines (same top), each a list in x order."""
    rows = []
    for w in sorted(page_words, key=lambda w: (w.y0, w.x0)):
        if rows and abs(rows[-1][0].y0 - w.y0) <= tolerance:
            rows[-1].append(w)
        else:
            rows.append([w])
    return [sorted(r, key=lambda w: w.x0) for r in rows]


def fonts(pdf):
    """(name, type, embedded) of every font."""
    out = _run(["pdffonts"], pdf).decode("utf-8", "replace").splitlines()[2:]
    result = []
    for line in out:
        parts = line.split()
        if len(parts) >= 7:
            # name, type words..., encoding, emb, sub, uni, object, id
            result.append((parts[0], " ".join(parts[1:-6]), parts[-5] == "yes"))
    return result


class Raster:
    """One page as RGB pixels."""

    def __init__(self, data):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]

    def at(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.pixels[i:i + 3])


def raster(pdf, dpi=96):
    """Every page rendered at dpi (96: one pixel per unit of the report canvas)."""
    with tempfile.TemporaryDirectory(prefix="vekppm_") as d:
        path = os.path.join(d, "doc.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-r", str(dpi), path, os.path.join(d, "p")], check=True,
                       capture_output=True)
        names = sorted(n for n in os.listdir(d) if n.endswith(".ppm"))
        result = []
        for n in names:
            with open(os.path.join(d, n), "rb") as f:
                result.append(Raster(f.read()))
        return result


def images(pdf):
    """(page, width, height) in pixels of every picture drawn, from pdfimages -list."""
    out = _run(["pdfimages", "-list"], pdf).decode("utf-8", "replace").splitlines()[2:]
    result = []
    for line in out:
        parts = line.split()
        if len(parts) >= 5 and parts[0].isdigit():
            result.append((int(parts[0]), int(parts[3]), int(parts[4])))
    return result
