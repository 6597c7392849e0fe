#!/usr/bin/env python3
"""Tables exported by estados-mapa read back with numpy as a user reads them:
every kind of table, written by the tools themselves and made up with counts of
up to ten digits, through .npy (numpy.load) and CSV (numpy.genfromtxt with the
header), compared cell by cell with the table's own rows read by fixed columns."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

import numpy

# Each kind: caption line, axes as (name, cells, centre of cell k).
KINDS = {
    "perinc": ("      q         i            N",
               [("q", 61, lambda k: k / 10 + 0.05), ("i", 18, lambda k: k * 10 + 5.0)]),
    "recinc": ("       1/a         i            N",
               [("1/a", 21, lambda k: k / 100 + 0.005), ("i", 18, lambda k: k * 10 + 5.0)]),
    "recper": ("       1/a       q            N",
               [("1/a", 21, lambda k: k / 100 + 0.005), ("q", 61, lambda k: k / 10 + 0.05)]),
    "recperinc": ("       1/a       q         i            N",
                  [("1/a", 21, lambda k: k / 100 + 0.005), ("q", 61, lambda k: k / 10 + 0.05),
                   ("i", 18, lambda k: k * 10 + 5.0)]),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def made_up_table(kind, rng):
    """A table of `kind` whose counts run from 0 to 9,999,999,999."""
    caption, axes = KINDS[kind]
    shape = [cells for _, cells, _ in axes]
    counts = numpy.zeros(shape, dtype=numpy.int64)
    lines = [caption]
    for index in numpy.ndindex(*shape):
        count = rng.choice([0, 0, 1, rng.randrange(10 ** 9), rng.randrange(10 ** 9, 10 ** 10), 9_999_999_999])
        counts[index] = count
        lines.append("".join("%10.3f" % axes[k][2](index[k]) for k in range(len(axes))) + "%10d" % count)
    return "\r\n".join(lines) + "\r\n"


def rows_by_columns(text):
    """The table's rows read by their fixed columns: centre fields and count."""
    rows = []
    for line in text.splitlines()[1:]:
        fields = [line[k:k + 10] for k in range(0, len(line), 10)]
        rows.append(([f.strip() for f in fields[:-1]], int(fields[-1])))
    return rows


def export_and_compare(mapa, work, table_path, kind):
    text = open(table_path, newline="").read()
    rows = rows_by_columns(text)
    _, axes = KINDS[kind]
    shape = tuple(cells for _, cells, _ in axes)
    name = os.path.basename(table_path)
    npy = os.path.join(work, name + ".npy")
    csv = os.path.join(work, name + ".csv")
    for out in (npy, csv):
        result = subprocess.run([mapa, "export", "-o", out, table_path], capture_output=True, text=True)
        check(result.returncode == 0 and result.stderr == "", "%s: export to %s: %s" % (name, out, result.stderr))

    array = numpy.load(npy)
    check(array.dtype == numpy.dtype("<i8"), "%s: .npy of dtype %s" % (name, array.dtype))
    check(array.shape == shape, "%s: .npy of shape %s, not %s" % (name, array.shape, shape))
    check(numpy.array_equal(array.ravel(), numpy.array([count for _, count in rows], dtype=numpy.int64)),
          "%s: .npy counts differ from the table's" % name)

    header = open(csv).readline().rstrip("\n")
    check(header == ",".join([axis for axis, _, _ in axes] + ["N"]), "%s: CSV header %r" % (name, header))
    columns = numpy.genfromtxt(csv, delimiter=",", names=True, dtype=None, encoding="ascii")
    check(len(columns) == len(rows), "%s: CSV of %d rows, table of %d" % (name, len(columns), len(rows)))
    counts = numpy.asarray(columns[columns.dtype.names[-1]], dtype=numpy.int64)
    check(counts.dtype == numpy.int64 and numpy.array_equal(counts, [count for _, count in rows]),
          "%s: CSV counts differ from the table's" % name)
    # The centres as the table prints them, not merely the same numbers.
    printed = [line.split(",")[:-1] for line in open(csv).read().splitlines()[1:]]
    check(printed == [centres for centres, _ in rows], "%s: CSV centres differ from the table's" % name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mapa", required=True)
    parser.add_argument("--tools", required=True, help="the folder holding perinc, recinc, recper and recperinc")
    parser.add_argument("--example", required=True)
    args = parser.parse_args()
    rng = random.Random(20261216)

    with tempfile.TemporaryDirectory() as work:
        # The tables the tools write for the example snapshot.
        run = os.path.join(work, "run")
        os.mkdir(run)
        with open(args.example, "rb") as source, open(os.path.join(run, "orbitas.sal"), "wb") as copy:
            copy.write(source.read())
        for kind in KINDS:
            subprocess.run([os.path.join(args.tools, kind)], cwd=run, check=True, stdout=subprocess.DEVNULL)
            export_and_compare(args.mapa, work, os.path.join(run, kind + ".sal"), kind)
        # Made-up tables of every kind with counts of up to ten digits, where
        # the count field touches the centre before it.
        for kind in KINDS:
            path = os.path.join(work, kind + "-made-up.sal")
            with open(path, "w", newline="") as table:
                table.write(made_up_table(kind, rng))
            export_and_compare(args.mapa, work, path, kind)

    for failure in failures:
        print("export_with_numpy: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("every table kind exported and read back by numpy %s exactly" % numpy.__version__)


if __name__ == "__main__":
    main()
