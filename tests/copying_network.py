"""Writes, into the given folder, a network whose output is its input."""

import sys
from pathlib import Path

from google.protobuf import text_format

from netdef import NetDef, write_networks

INIT = 'op { type: "ConstantFill" output: "1" }'
PREDICT = 'name: "copy" op { type: "Copy" input: "1" output: "324" }'


def parse(text):
    return text_format.Parse(text, NetDef())


if __name__ == "__main__":
    write_networks(Path(sys.argv[1]), parse(INIT), parse(PREDICT))
