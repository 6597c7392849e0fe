#!/usr/bin/env python3
"""The README's plotting snippet, taken from between its marker comments and run
as it stands under matplotlib's Agg backend, on two perinc.npy files: the
example's, made by the tools and `estados-mapa export` as a user makes it, and
made-up counts whose last q cell (every q of 6 AU or more) holds far more than
any other. Each figure must be drawn as `estados-mapa map` draws the table:
q across and i up, every cell at its edges, colours on a logarithmic scale
from the least to the most count outside the last q cell, empty cells not
drawn, labelled axes; and the PNG written must show each cell in its colour
and the empty ones in the map's light grey."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import traceback

import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402  (after the backend is chosen)
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402
from matplotlib.collections import QuadMesh  # noqa: E402
from matplotlib.colors import LogNorm  # noqa: E402

BEGIN, END = "<!-- plot snippet: begin -->", "<!-- plot snippet: end -->"
Q_CELLS, I_CELLS = 61, 18
Q_EDGES, I_EDGES = numpy.linspace(0, 6.1, Q_CELLS + 1), numpy.linspace(0, 180, I_CELLS + 1)
EMPTY_COLOUR = numpy.array([0xE8, 0xE8, 0xE8]) / 255  # the map's empty cells
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def readme_snippet(readme):
    """The Python code of the one fenced block between the marker comments."""
    lines = open(readme, encoding="utf-8").read().splitlines()
    starts = [k for k, line in enumerate(lines) if line.strip() == BEGIN]
    ends = [k for k, line in enumerate(lines) if line.strip() == END]
    if len(starts) != 1 or len(ends) != 1 or ends[0] < starts[0]:
        sys.exit("readme_plot: %s needs one %r and one %r after it" % (readme, BEGIN, END))
    block = "\n".join(lines[starts[0] + 1:ends[0]]).strip("\n").splitlines()
    if len(block) < 3 or block[0].strip() != "```python" or block[-1].strip() != "```":
        sys.exit("readme_plot: the markers in %s hold no ```python block alone" % readme)
    return textwrap.dedent("\n".join(block[1:-1])) + "\n"


def run_snippet(snippet, folder, case):
    """The snippet run in `folder`, as a user runs it there; its figure, or None."""
    plt.close("all")
    here = os.getcwd()
    os.chdir(folder)
    try:
        exec(compile(snippet, "README.md's plot snippet", "exec"), {"__name__": "__main__"})
    except Exception:
        check(False, "%s: the snippet failed:\n%s" % (case, traceback.format_exc()))
        return None
    finally:
        os.chdir(here)
    figures = plt.get_fignums()
    return plt.figure(figures[0]) if check(len(figures) == 1, "%s: %d figures" % (case, len(figures))) else None


def check_figure(figure, counts, case):
    """The figure's mesh drawn as the map draws `counts`; the mesh, or None."""
    meshes = [c for ax in figure.axes for c in ax.collections if isinstance(c, QuadMesh) and c.colorbar is not None]
    if not check(len(meshes) == 1, "%s: %d meshes with a colour bar, not one" % (case, len(meshes))):
        return None
    mesh, ax = meshes[0], meshes[0].axes
    corners = mesh.get_coordinates()
    if check(corners.shape == (I_CELLS + 1, Q_CELLS + 1, 2), "%s: mesh corners %s" % (case, corners.shape)):
        check(numpy.allclose(corners[0, :, 0], Q_EDGES) and numpy.allclose(corners[:, 0, 1], I_EDGES),
              "%s: the cells' edges are not q across in 0.1 AU and i up in 10 degrees" % case)
    drawn = numpy.ma.asarray(mesh.get_array()).reshape(I_CELLS, Q_CELLS)
    check(numpy.array_equal(numpy.ma.getmaskarray(drawn), (counts == 0).T),
          "%s: the cells left undrawn are not the empty ones" % case)
    check(numpy.array_equal(drawn.filled(0), counts.T), "%s: the cells drawn differ from the counts" % case)

    inner = counts[:-1][counts[:-1] > 0]
    check(isinstance(mesh.norm, LogNorm), "%s: colours on a %s, not a LogNorm" % (case, type(mesh.norm).__name__))
    check((mesh.norm.vmin, mesh.norm.vmax) == (inner.min(), inner.max()),
          "%s: colour range %s to %s, not %d to %d, the least and most count outside the last q cell"
          % (case, mesh.norm.vmin, mesh.norm.vmax, inner.min(), inner.max()))
    check(numpy.allclose(ax.get_xlim(), (0, 6.1)) and numpy.allclose(ax.get_ylim(), (0, 180)),
          "%s: axes span %s by %s" % (case, ax.get_xlim(), ax.get_ylim()))
    labels = (ax.get_xlabel(), ax.get_ylabel(), mesh.colorbar.ax.get_ylabel())
    check(labels == ("q (AU)", "i (degrees)", "count"), "%s: labels %s" % (case, labels))
    return mesh


def png_size(data):
    """Width and height from the PNG's header chunk, or None if it is no PNG."""
    if len(data) < 24 or not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        return None
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def check_png(path, figure, mesh, counts, case):
    """The PNG shows every cell at its place: its colour, or the empty grey."""
    if not check(os.path.isfile(path), "%s: no %s written" % (case, os.path.basename(path))):
        return
    size = png_size(open(path, "rb").read())
    if not check(size is not None, "%s: %s is not a PNG" % (case, path)):
        return
    width, height = size
    pixels = matplotlib.image.imread(path)[:, :, :3]
    check(pixels.shape[:2] == (height, width), "%s: the PNG decodes to %s, its header says %s"
          % (case, pixels.shape[:2], (height, width)))
    check(len(numpy.unique(pixels.reshape(-1, 3), axis=0)) > 16, "%s: the PNG holds next to no picture" % case)
    # Display coordinates are at the figure's own dpi, with y upwards; the
    # PNG was written at its own dpi, with rows downwards.
    scale = width / (figure.get_figwidth() * figure.dpi)
    wrong = []
    for q in range(Q_CELLS):
        for i in range(I_CELLS):
            x, y = mesh.axes.transData.transform((Q_EDGES[q] + 0.05, I_EDGES[i] + 5)) * scale
            shown = pixels[int(height - y), int(x)]
            expected = EMPTY_COLOUR if counts[q, i] == 0 else numpy.array(mesh.to_rgba(counts[q, i])[:3])
            if not numpy.allclose(shown, expected, atol=2 / 255):
                wrong.append("q cell %d, i cell %d (count %d)" % (q, i, counts[q, i]))
    check(not wrong, "%s: %d cells of the PNG not in their colour, first %s" % (case, len(wrong), wrong[:3]))


def made_up_counts():
    """Counts over five decades, most cells empty, and a last q cell of far
    larger counts (one of them empty) that would take the whole colour range."""
    rng = numpy.random.default_rng(20261216)
    counts = numpy.zeros((Q_CELLS, I_CELLS), dtype=numpy.int64)
    cells = rng.choice((Q_CELLS - 1) * I_CELLS, size=120, replace=False)
    counts.flat[cells] = numpy.rint(10 ** rng.uniform(0, 5, size=cells.size)).astype(numpy.int64)
    counts[3, 2], counts[40, 17] = 1, 250_000
    counts[-1, :] = 9_000_000_000
    counts[-1, 9] = 0
    return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--mapa", required=True)
    parser.add_argument("--perinc", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--keep", help="a folder to copy the example's perinc.png into")
    args = parser.parse_args()
    perinc, mapa = os.path.abspath(args.perinc), os.path.abspath(args.mapa)  # the tools run elsewhere
    snippet = readme_snippet(args.readme)

    with tempfile.TemporaryDirectory() as work:
        example = os.path.join(work, "example")
        made_up = os.path.join(work, "made-up")
        os.mkdir(example)
        os.mkdir(made_up)
        shutil.copyfile(args.example, os.path.join(example, "orbitas.sal"))
        subprocess.run([perinc], cwd=example, check=True, stdout=subprocess.DEVNULL)
        subprocess.run([mapa, "export", "perinc.sal"], cwd=example, check=True)
        numpy.save(os.path.join(made_up, "perinc.npy"), made_up_counts())

        for case, folder in (("example", example), ("made-up counts", made_up)):
            counts = numpy.load(os.path.join(folder, "perinc.npy"))
            figure = run_snippet(snippet, folder, case)
            mesh = figure and check_figure(figure, counts, case)
            if mesh:
                check_png(os.path.join(folder, "perinc.png"), figure, mesh, counts, case)
        if args.keep and os.path.isfile(os.path.join(example, "perinc.png")):
            os.makedirs(args.keep, exist_ok=True)
            shutil.copyfile(os.path.join(example, "perinc.png"), os.path.join(args.keep, "perinc.png"))

    for failure in failures:
        print("readme_plot: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("the README's snippet draws both tables as the map does, with matplotlib %s" % matplotlib.__version__)


if __name__ == "__main__":
    main()
