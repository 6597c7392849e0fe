#!/usr/bin/env python3
"""The maps drawn by a real browser: headless Chromium renders the SVG that
estados-mapa writes for the example's perinc.sal to PNG, and the pixels at
the centres of known cells and at both ends of the colour bar must have the
colours the map gives them. Then the maps of every kind of table, of the
example and of a larger generated run (with a long file name, --range and
--linear among them), are opened in windows of 1200 x 900 and 800 x 600:
the whole picture must lie in the window, every text within the picture,
and no two texts over each other, as the browser lays them out."""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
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
    parser.add_argument("--generator", required=True)
    parser.add_argument("--large-run-bytes", default="60M",
                        help="the generated run's size (the generator's --bytes): 60M in the suite, 1G by hand")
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
                  ("q 5.950, i 175.000", by_place[("5.950", "175.000")]),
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

        # The maps of every kind of table, of the example and of a larger run.
        tools_dir = os.path.dirname(os.path.abspath(args.perinc))
        kinds = ("perinc", "recinc", "recper", "recperinc")
        large = os.path.join(work, "large")
        os.mkdir(large)
        subprocess.run([args.generator, "--bytes", args.large_run_bytes, "--bodies", "3000", "--style", "short",
                        "--output", os.path.join(large, "orbitas.sal")], check=True, stdout=subprocess.DEVNULL)
        maps = []
        for folder in (work, large):
            for kind in kinds:
                if not (folder == work and kind == "perinc"):
                    subprocess.run([os.path.join(tools_dir, kind)], cwd=folder, check=True, stdout=subprocess.DEVNULL)
                    subprocess.run([args.mapa, "map", kind + ".sal"], cwd=folder, check=True)
                maps.append(os.path.join(folder, kind + ".svg"))
        # A long name and a large total, and the colour scales chosen by hand.
        long_name = "recper of the integration with the planets' masses doubled, run 12 of 40.sal"
        shutil.copy(os.path.join(large, "recper.sal"), os.path.join(large, long_name))
        for name, options in ((long_name, []), ("recper.sal", ["--range", "1:10000000"]),
                              ("perinc.sal", ["--linear"]), ("recinc.sal", ["--linear", "--range", "0:98000"]),
                              ("recperinc.sal", ["--range", "980:5000"])):
            output = os.path.join(large, "%s %s.svg" % (name, " ".join(options)))
            subprocess.run([args.mapa, "map", "-o", output] + options + [name], cwd=large, check=True)
            maps.append(output)
        with open(os.path.join(large, "perinc.sal")) as table:
            most = max(int(line[20:]) for line in list(table)[1:])
        if most < 10000:
            fail("the generated run's counts are small: at most %d" % most)

        problems = []
        for window in ((1200, 900), (800, 600)):
            for path in maps:
                found = layout_problems(path, window, command[:-3])
                problems += ["%s in %dx%d: %s" % (os.path.basename(path), window[0], window[1], p) for p in found]
            print("every map within a window of %dx%d, its texts within it and apart" % window)
        if problems:
            fail("\n".join(problems))


def layout_problems(svg_path, window, browser):
    """What is wrong with the map at `svg_path` opened in a window of
    `window` (width, height) by `browser` (a command without its window
    size and page): a picture reaching past the window, a text past the
    picture's edges, two texts over each other."""
    page = svg_path + ".%dx%d.html" % window
    with open(page, "w") as html:
        html.write("<!DOCTYPE html><html><body style=\"margin:0;overflow:hidden\">"
                   "<iframe id=\"map\" src=\"" + "file://" + urllib.parse.quote(svg_path) + "\" "
                   "style=\"border:0;width:100vw;height:100vh;display:block\"></iframe>"
                   "<pre id=\"problems\"></pre><script>\n"
                   "window.addEventListener('load', () => {\n"
                   "  const frame = document.getElementById('map');\n"
                   "  const svg = frame.contentDocument.documentElement;\n"
                   "  const width = svg.viewBox.baseVal.width, height = svg.viewBox.baseVal.height;\n"
                   "  const lines = [];\n"
                   "  // The picture's corners in the window.\n"
                   "  for (const [x, y] of [[0, 0], [width, height]]) {\n"
                   "    const p = new DOMPoint(x, y).matrixTransform(svg.getScreenCTM());\n"
                   "    if (p.x < -0.5 || p.y < -0.5 || p.x > frame.clientWidth + 0.5 || p.y > frame.clientHeight + 0.5)\n"
                   "      lines.push('the picture reaches ' + p.x + ' ' + p.y + ' of the window');\n"
                   "  }\n"
                   "  // Each text's box in the picture's units, through any rotation of the text.\n"
                   "  const boxes = [];\n"
                   "  for (const text of svg.querySelectorAll('text')) {\n"
                   "    const box = text.getBBox();\n"
                   "    const to_picture = svg.getScreenCTM().inverse().multiply(text.getScreenCTM());\n"
                   "    const xs = [], ys = [];\n"
                   "    for (const [x, y] of [[box.x, box.y], [box.x + box.width, box.y],\n"
                   "                          [box.x, box.y + box.height], [box.x + box.width, box.y + box.height]]) {\n"
                   "      const p = new DOMPoint(x, y).matrixTransform(to_picture);\n"
                   "      xs.push(p.x); ys.push(p.y);\n"
                   "    }\n"
                   "    const b = {text: text.textContent, left: Math.min(...xs), right: Math.max(...xs),\n"
                   "               top: Math.min(...ys), bottom: Math.max(...ys)};\n"
                   "    if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height)\n"
                   "      lines.push(b.text + ' reaches past the picture: ' + [b.left, b.top, b.right, b.bottom]);\n"
                   "    boxes.push(b);\n"
                   "  }\n"
                   "  for (let k = 0; k < boxes.length; ++k)\n"
                   "    for (let j = k + 1; j < boxes.length; ++j) {\n"
                   "      const a = boxes[k], b = boxes[j];\n"
                   "      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);\n"
                   "      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);\n"
                   "      if (across > 0.5 && down > 0.5)\n"
                   "        lines.push(a.text + ' over ' + b.text + ' by ' + across + ' x ' + down);\n"
                   "    }\n"
                   "  document.getElementById('problems').textContent = 'texts measured: ' + boxes.length +\n"
                   "    '\\nproblems: ' + lines.length + '\\n' + lines.join('\\n');\n"
                   "});\n"
                   "</script></body></html>")
    dumped = subprocess.run(browser + ["--window-size=%d,%d" % window, "--allow-file-access-from-files",
                                       "--virtual-time-budget=10000", "--dump-dom", "file://" + page],
                            check=True, capture_output=True, text=True, timeout=120).stdout
    measured = re.search(r"texts measured: (\d+)\nproblems: (\d+)\n([^<]*)</pre>", dumped)
    if measured is None or measured.group(1) == "0":
        fail("the browser did not measure the texts of " + svg_path)
    return [] if measured.group(2) == "0" else measured.group(3).splitlines()


if __name__ == "__main__":
    main()
