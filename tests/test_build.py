"""The packer, and how CMake takes the two networks."""

import os
import re
import sys

import numpy as np
import pytest

from copying_network import INIT, PREDICT, parse
from support import ROOT, SHAPE, outputs_of, run, write_text

PACK = [sys.executable, ROOT / "tools" / "pack_network.py"]


def configure(folder, *definitions, **options):
    python = f"-DPython_EXECUTABLE={sys.executable}"
    return run("cmake", "-S", ROOT, "-B", folder, "-GNinja", python, *definitions, **options)


@pytest.mark.parametrize("size", [1, 2, 3, 1535, 1536, 1537, 10_000])
def test_the_packer_writes_the_format_in_pieces(size, tmp_path):
    data = np.random.RandomState(size).bytes(size)
    (tmp_path / "net").write_bytes(data)
    run(*PACK, "net", "buildInitNetText", "text.cc", cwd=tmp_path)
    pieces = re.findall(r'^"(.*)",$', (tmp_path / "text.cc").read_text(), re.MULTILINE)
    assert pieces == re.findall(".{1,2048}", write_text(data))


@pytest.mark.parametrize(
    ("size", "complaint"),
    [(None, "is missing"), (0, "is empty"), (2**30 + 1, "is over"), (10**6, "could not be packed")],
)
def test_a_failed_packer_names_the_file_and_leaves_no_source(size, complaint, tmp_path):
    if size is not None:
        with (tmp_path / "net.pb").open("wb") as file:
            file.truncate(size)
    on_a_small_disk = ["sh", "-c", 'ulimit -f 100 && exec "$@"', "sh", *PACK]
    done = run(*on_a_small_disk, "net.pb", "buildInitNetText", "a.cc", cwd=tmp_path, succeeds=False)
    assert f"net.pb {complaint}" in done.stderr
    assert set(os.listdir(tmp_path)) <= {"net.pb"}


@pytest.mark.parametrize(("given", "missing"), [("INIT", "PREDICT"), ("PREDICT", "INIT")])
def test_one_network_alone_stops_the_build(given, missing, tmp_path):
    done = configure(tmp_path, f"-DZORBANT_{given}_NET=net.pb", succeeds=False)
    assert f"ZORBANT_{missing}_NET is not set" in done.stderr


def test_one_build_folder_follows_its_networks(tmp_path):
    folder = tmp_path / "a build"

    def write(name, text):
        (tmp_path / name).write_bytes(parse(text).SerializeToString())
        os.utime(tmp_path / name, (0, 0))  # Only its content can show that a file has changed.

    def answer(init, predict):
        definitions = f"-DZORBANT_INIT_NET={init}", f"-DZORBANT_PREDICT_NET={predict}"
        configure(folder, *definitions, cwd=tmp_path)
        run("cmake", "--build", folder)
        return outputs_of(folder / "module", [np.full(SHAPE, 4, np.float32)], tmp_path)[0]

    write("init net", INIT)
    write("first", PREDICT)
    write("second", PREDICT.replace("Copy", "Sqrt"))
    assert answer("init net", "first").max() == 4
    assert answer("init net", "second").max() == 2
    write("second", PREDICT.replace("Copy", "Sign"))
    assert answer("init net", "second").max() == 1

    (tmp_path / "second").unlink()
    assert "second is missing" in run("cmake", "--build", folder, succeeds=False).stdout

    assert answer("", "").shape == (1, 512)
