#!/usr/bin/env python3
"""The example's maps drawn by a real browser: headless Chromium renders the
SVG that estados-mapa writes for perinc.sal to PNG, and the pixels at the
centres of known cells and at both ends of the colour bar must have the
colours the map gives them; and every text of each kind of map, laid out in
the browser, lies within the picture."""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def fail(message):
    print("map_in_browser: " + message, file=sys.stderr)
    sys.exit(1)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG: (width, height, rows of (r, g, b))."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                fail("unexpected PNG form: depth %d, colour type %d, interlace %d" % (depth, colour, interlace))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for k in range(stride):
            left = line[k - channels] if k >= channels else 0
            up = previous[k]
            upper_left = previous[k - channels] if k >= channels else 0
            if kind == 1:
                line[k] = (line[k] + left) & 255
            elif kind == 2:
                line[k] = (line[k] + up) & 255
            elif kind == 3:
                line[k] = (line[k] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                line[k] = (line[k] + (left if pa <= pb and pa <= pc else up if pb <= pc else upper_left)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mapa", required=True)
    parser.add_argument("--perinc", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--browser", default=shutil.which("chromium") or "/usr/bin/chromium")
    args = parser.parse_args()
    if not os.path.exists(args.browser):
        fail("no browser at %s (Debian package chromium)" % args.browser)

    with tempfile.TemporaryDirectory() as work:
        shutil.copy(args.example, os.path.join(work, "orbitas.sal"))
        subprocess.run([args.perinc], cwd=work, check=True, stdout=subprocess.DEVNULL)
        subprocess.run([args.mapa, "map", "perinc.sal"], cwd=work, check=True)
        svg = open(os.path.join(work, "perinc.svg")).read()
        size = re.search(r'<svg [^>]*width="([0-9.]+)" height="([0-9.]+)"', svg)
        width, height = math.ceil(float(size.group(1))), math.ceil(float(size.group(2)))

        png = os.path.join(work, "perinc.png")
        profile = os.path.join(work, "profile")
        command = [args.browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--hide-scrollbars", "--force-device-scale-factor=1", "--force-color-profile=srgb",
                   "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height),
                   "--screenshot=" + png, "file://" + os.path.join(work, "perinc.svg")]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        png_width, png_height, pixels = read_png(png)
        if (png_width, png_height) != (width, height):
            fail("screenshot of %dx%d for a map of %dx%d" % (png_width, png_height, width, height))

        def rect_attributes(text):
            return {name: value for name, value in re.findall(r'([a-z-]+)="([^"]*)"', text)}

        cells = [rect_attributes(m) for m in re.findall(r'<rect class="cell"[^>]*>', svg)]
        bar = [rect_attributes(m) for m in re.findall(r'<rect class="bar"[^>]*>', svg)]
        by_place = {(c["data-x"], c["data-y"]): c for c in cells}
        # Body 10 spends its three states at q 2.25 AU, i 25 degrees; the last
        # cell is empty; the colour bar runs from its bottom to its top.
        checks = [("q 2.250, i 25.000", by_place[("2.250", "25.000")]),
                  ("q 6.050, i 175.000", by_place[("6.050", "175.000")]),
                  ("the least count", min((c for c in cells if c["data-count"] != "0"),
                                          key=lambda c: int(c["data-count"]))),
                  ("the colour bar's low end", bar[0]), ("the colour bar's high end", bar[-1])]
        if by_place[("2.250", "25.000")]["data-count"] != "3":
            fail("the example's cell q 2.250, i 25.000 does not hold 3")
        problems = []
        for name, rect in checks:
            x = float(rect["x"]) + float(rect["width"]) / 2
            y = float(rect["y"]) + float(rect["height"]) / 2
            expected = tuple(int(rect["fill"][k:k + 2], 16) for k in (1, 3, 5))
            seen = pixels[int(y)][int(x)]
            if max(abs(a - b) for a, b in zip(seen, expected)) > 3:
                problems.append("%s at (%d, %d): rendered %s, drawn as %s" % (name, x, y, seen, rect["fill"]))
            else:
                print("%s at (%d, %d): %s as drawn" % (name, x, y, rect["fill"]))
        if problems:
            fail("; ".join(problems))

        # Every text of every kind of map, its note under the maps included,
        # lies within the picture as the browser lays it out in the map's fonts.
        tools_dir = os.path.dirname(os.path.abspath(args.perinc))
        for kind in ("perinc", "recinc", "recper", "recperinc"):
            if kind != "perinc":
                subprocess.run([os.path.join(tools_dir, kind)], cwd=work, check=True, stdout=subprocess.DEVNULL)
                subprocess.run([args.mapa, "map", kind + ".sal"], cwd=work, check=True)
            kind_svg = open(os.path.join(work, kind + ".svg")).read()
            outside = texts_outside(kind_svg, os.path.join(work, kind + "-bounds.html"), command[:-2])
            if outside:
                fail("%s map: texts past the picture's edges: %s" % (kind, "; ".join(outside)))
            print("every text of the %s map within its picture" % kind)


def texts_outside(svg, page, browser):
    """The texts of `svg` that reach past its picture, with where, as the
    browser `browser` (a command without its page) lays them out."""
    with open(page, "w") as html:
        html.write("<!DOCTYPE html><html><body style=\"margin:0\">" + svg[svg.index("<svg"):] +
                   "<pre id=\"outside\"></pre><script>\n"
                   "const svg = document.querySelector('svg');\n"
                   "const width = svg.viewBox.baseVal.width, height = svg.viewBox.baseVal.height;\n"
                   "const lines = [];\n"
                   "for (const text of svg.querySelectorAll('text')) {\n"
                   "  const box = text.getBBox();\n"
                   "  // The box's corners in the picture's units, through any rotation of the text.\n"
                   "  const to_picture = svg.getScreenCTM().inverse().multiply(text.getScreenCTM());\n"
                   "  for (const [x, y] of [[box.x, box.y], [box.x + box.width, box.y],\n"
                   "                        [box.x, box.y + box.height], [box.x + box.width, box.y + box.height]]) {\n"
                   "    const p = new DOMPoint(x, y).matrixTransform(to_picture);\n"
                   "    if (p.x < 0 || p.y < 0 || p.x > width || p.y > height) {\n"
                   "      lines.push(text.textContent + ' reaches ' + p.x + ' ' + p.y);\n"
                   "      break;\n"
                   "    }\n"
                   "  }\n"
                   "}\n"
                   "document.getElementById('outside').textContent = 'texts outside: ' + lines.length + '\\n' +\n"
                   "  lines.join('\\n');\n"
                   "</script></body></html>")
    dumped = subprocess.run(browser + ["--dump-dom", "file://" + page], check=True, capture_output=True, text=True,
                            timeout=120).stdout
    outside = re.search(r"texts outside: (\d+)\n([^<]*)</pre>", dumped)
    if outside is None:
        fail("the browser did not measure the map's texts")
    return [] if outside.group(1) == "0" else outside.group(2).splitlines()

if __name__ == "__main__":
    main()
