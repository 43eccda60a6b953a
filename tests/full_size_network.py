"""Writes, into the given folder, a network as large as the module is meant to carry.

Its output is the sum of 30 dense layers, each over a sixteenth of the input. The parameters are
small whole numbers, so for such an input float32 is exact and every single one of them shows.
"""

import sys
from pathlib import Path

import numpy as np

from netdef import NetDef, add_op, write_networks

INIT_TEXT_LENGTH = 192_765_556
PREDICT_TEXT_LENGTH = 9_640
LAYERS = 30
SLICES = 16


def layers():
    """Yields each layer's slice of the input, its weights and its bias."""
    random = np.random.RandomState(0)
    for layer in range(LAYERS):
        weights = random.randint(-8, 9, (512, 3 * 112 * 112 // SLICES), np.int8)
        yield layer % SLICES, weights, random.randint(-8, 9, 512, np.int8)


def expected_output(image):
    slices = image.astype(np.int64).reshape(SLICES, -1)
    return sum(weights @ slices[index] + bias for index, weights, bias in layers())[np.newaxis]


def pad(net, text_length):
    """Lengthens the net's name until its text has exactly that length."""
    net.name = "x" * 128  # From here on, the name's own length takes two bytes.
    net.name += "x" * (text_length * 3 // 4 - net.ByteSize())
    return net


def networks():
    init, net = NetDef(), NetDef()
    add_op(init, "ConstantFill", [], ["1"])
    add_op(net, "Flatten", ["1"], ["flat"])
    add_op(net, "Split", ["flat"], [f"x{index}" for index in range(SLICES)], axis=1)
    for layer, (index, weights, bias) in enumerate(layers()):
        for name, values in ((f"w{layer}", weights), (f"b{layer}", bias)):
            add_op(init, "GivenTensorFill", [], [name], shape=values.shape, values=values)
        add_op(net, "FC", [f"x{index}", f"w{layer}", f"b{layer}"], [f"y{layer}"])
    add_op(net, "Sum", [f"y{layer}" for layer in range(LAYERS)], ["324"])
    return pad(init, INIT_TEXT_LENGTH), pad(net, PREDICT_TEXT_LENGTH)


if __name__ == "__main__":
    write_networks(Path(sys.argv[1]), *networks())
