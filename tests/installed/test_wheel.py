"""Building with pip, and using the result in an environment that has nothing else."""

import os
import re
import shutil
import sys
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

from copying_network import INIT, PREDICT, parse
from get_caffe2 import caffe2_root
from netdef import write_networks
from support import ROOT, run

EXAMPLE = ROOT / "examples" / "compare_pictures.py"
OWN_NETWORKS = (
    "-DZORBANT_INIT_NET='my nets/init_net.pb' -DZORBANT_PREDICT_NET='my nets/predict_net.pb'"
)
PRINT_SHAPE = """
import sys, numpy, ZORBANT_CPU
result = ZORBANT_CPU.Predictor().submit(numpy.ones((1, 3, 112, 112), "float32"))
libraries = {line.split(None, 5)[5] for line in open("/proc/self/maps") if "libzorbant" in line}
assert libraries and all(path.startswith(sys.prefix) for path in libraries), libraries
print(result.shape)
"""


def new_environment(folder):
    """Returns its interpreter. Its pip is the one that came with Python, however old."""
    run(sys.executable, "-m", "venv", folder)
    return folder / "bin" / "python"


def pip(python, *arguments, **options):
    return run(python, "-m", "pip", *arguments, **options).stdout


def result_shape(python):
    return run(python, "-c", PRINT_SHAPE).stdout.splitlines()[-1]


def unpacked_source(folder):
    """Returns the content of the source distribution, with a pair of networks for OWN_NETWORKS."""
    run(sys.executable, "-m", "build", "--sdist", "--outdir", folder, ROOT)
    run("tar", "-xf", *folder.glob("*.tar.gz"), "-C", folder)
    (source,) = (file.parent for file in folder.glob("*/setup.py"))
    write_networks(source / "my nets", parse(INIT), parse(PREDICT))
    return source


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """Two interpreters: one got networks of its own, then one got a wheel from the same tree."""
    folder = tmp_path_factory.mktemp("installed")
    source, cache = unpacked_source(folder), folder / "cache" / "zorbant_cpu"
    cache.mkdir(parents=True)
    (cache / caffe2_root().name).symlink_to(caffe2_root())

    own = new_environment(folder / "own")
    pip(own, "install", ".", cwd=source, CMAKE_ARGS=OWN_NETWORKS, XDG_CACHE_HOME=cache.parent)
    downloaded = set(os.listdir(cache)) - {caffe2_root().name}

    default = new_environment(folder / "default")
    pip(default, "wheel", "--no-deps", "--wheel-dir", folder, ".", cwd=source)
    shutil.rmtree(source)
    shutil.rmtree(cache)
    pip(default, "install", *folder.glob("*.whl"))

    yield {"own": own, "downloaded": downloaded, "default": default}
    shutil.rmtree(folder)


def test_own_networks_are_built_in_and_no_weights_downloaded(installed):
    assert result_shape(installed["own"]) == "(1, 3, 112, 112)"
    assert not installed["downloaded"]


def test_the_wheel_has_the_default_network_and_needs_only_numpy(installed):
    assert result_shape(installed["default"]) == "(1, 512)"
    assert "Requires: numpy\n" in pip(installed["default"], "show", "ZORBANT_CPU")


SWAPPED = "-DZORBANT_INIT_NET='my nets/predict_net.pb' -DZORBANT_PREDICT_NET='my nets/init_net.pb'"
REFUSALS = {
    "editable": (["install", "-e", "."], OWN_NETWORKS, "cannot be editable"),
    "swapped networks": (
        ["wheel", "."],
        SWAPPED,
        r"(?s)No predictor.*predict_net\.pb.*init_net\.pb.*non-existing input blob",
    ),
}


@pytest.mark.parametrize("case", REFUSALS)
def test_what_could_not_work_is_refused_and_leaves_nothing(case, tmp_path):
    arguments, definitions, complaint = REFUSALS[case]
    source = unpacked_source(tmp_path)
    before = set(os.listdir(source))
    python = new_environment(tmp_path / "env")
    pip(python, "install", "pip>=21.3")  # That of Python 3.6 gives up on -e before it asks us.
    command = python, "-m", "pip", *arguments, "--no-deps"
    done = run(*command, cwd=source, succeeds=False, CMAKE_ARGS=definitions)
    assert re.search(complaint, done.stdout + done.stderr)
    assert set(os.listdir(source)) == before


def test_the_libraries_lie_beside_the_module_with_their_licences(installed):
    where = run(installed["default"], "-c", "import ZORBANT_CPU; print(ZORBANT_CPU.__file__)")
    module = Path(where.stdout.strip())
    files = list(module.with_name("ZORBANT_CPU.libs").iterdir())
    assert {"LICENSE", "NOTICE"} <= {file.name for file in files}
    notice = (module.with_name("ZORBANT_CPU.libs") / "THIRD_PARTY.txt").read_text()
    assert all(file.name in notice for file in files if file.suffix == ".so")
    assert sum(file.stat().st_size for file in [module, *files]) <= 500e6
    assert "[$ORIGIN/ZORBANT_CPU.libs]" in run("readelf", "-d", module).stdout


def test_a_type_checker_finds_the_stub(installed, tmp_path):
    program = "import ZORBANT_CPU; ZORBANT_CPU.Predictor(gpu='0')"
    mypy = "mypy", "--python-executable", installed["default"], "-c", program
    report = run(*mypy, cwd=tmp_path, succeeds=False).stdout
    assert 'incompatible type "str"; expected "int"' in report
    assert "Found 1 error" in report


@pytest.fixture(scope="module")
def example(installed):
    pip(installed["default"], "install", "--prefer-binary", "pillow")
    return installed["default"], EXAMPLE


def test_the_example_compares_pictures_and_names_an_unreadable_one(example, tmp_path):
    fractal = Image.effect_mandelbrot((300, 200), (-2, -1, 1, 1), 50)
    fractal.save(tmp_path / "a.png")
    fractal.resize((600, 400)).convert("RGB").save(tmp_path / "b.jpg", quality=95)
    Image.new("RGBA", (5, 9), "teal").save(tmp_path / "c.png")
    (tmp_path / "cut.png").write_bytes((tmp_path / "a.png").read_bytes()[:200])

    table = run(*example, "a.png", "b.jpg", "c.png", cwd=tmp_path).stdout.splitlines()
    itself, alike, unlike = map(float, table[-3].split()[2:])
    assert itself == 1
    assert alike > 0.9 > unlike

    refusal = run(*example, "a.png", "cut.png", cwd=tmp_path, succeeds=False).stderr
    assert refusal.startswith("Cannot read the picture cut.png")


def test_the_example_sees_16_bit_grey_and_transparency_as_a_viewer_does(example, tmp_path):
    grey = np.asarray(Image.effect_mandelbrot((300, 200), (-2, -1, 1, 1), 50))
    twins = {
        "plain.png": grey,
        "16 bits.png": grey.astype(np.uint16) * 257,
        "black on nothing.png": np.dstack([0 * grey, 255 - grey]),
    }
    for name, values in twins.items():
        Image.fromarray(values).save(tmp_path / name)
    table = run(*example, *twins, cwd=tmp_path).stdout.splitlines()
    assert table[-3].split()[2:] == ["1.00"] * 3
