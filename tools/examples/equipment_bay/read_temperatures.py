#!/usr/bin/env python3
"""Prints every node's temperature at every output time of a result file.

    python3 read_temperatures.py BAY.TMD

One line per output time: the time (s), then each node as SUBMODEL:NUMBER=T
(in the model's units, deg C here). Needs h5py (Debian: python3-h5py).
"""
import sys

import h5py


def text(value):
    """A blank-padded fixed-length string of the file, as Python text."""
    return value.decode("ascii").rstrip()


with h5py.File(sys.argv[1], "r") as tmd:
    static = tmd["AnalysisSet1"]               # written once: what was recorded
    data = static["DataGroup1"]                # one slab per output time
    models = [text(m["modelName"]) for m in static["models"][:]]
    nodes = static["thermalNodes"][:]          # rows (user number, submodel 1-based)
    names = [text(a) for a in static["thermalNodesRealAttributes"][:]]
    column = names.index("Temperature")
    temperatures = data["thermalNodesRealData"][:, :, column]  # (output time, node)
    for t, row in zip(data["times"][:], temperatures):
        cells = (f"{models[sub - 1]}:{number}={value:.2f}" for (number, sub), value in zip(nodes, row))
        print(f"{t:8.1f}", *cells)
