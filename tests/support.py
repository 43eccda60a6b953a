"""What several test files need. The Makefile says where the modules were built."""

import base64
import itertools
import operator
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np

from pack_network import chain_seed

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ["ZORBANT_BUILD_DIR"])
SHAPE = (1, 3, 112, 112)
PROGRESS = [
    "[ZORBANT] Initializing.",
    "[ZORBANT] Mode: Cpu only",
    "[ZORBANT] Loading predictor.",
    "[ZORBANT] Ready.",
]


def write_text(data):
    """The embedded format, written without the packer's code."""
    chain = bytes(itertools.accumulate([chain_seed(), *data], operator.xor))
    return base64.b64encode(chain[1:]).decode()


def pictures():
    """Normalised inputs of very different kinds: black, white, ramps, a chequerboard and noise."""
    row, column = np.indices(SHAPE[2:])
    rgb = [
        np.zeros(SHAPE[1:]),
        np.ones(SHAPE[1:]),
        np.array([row, column, 111 - row]) / 111,
        np.array([(row // size + column // size) % 2 for size in (1, 8, 20)]),
        np.random.RandomState(0).rand(*SHAPE[1:]),
    ]
    mean, deviation = np.reshape([[0.485, 0.456, 0.406], [0.229, 0.224, 0.225]], (2, 3, 1, 1))
    return ((np.array(rgb) - mean) / deviation).astype(np.float32)[:, np.newaxis]


def run(*command, cwd=None, succeeds=True, timeout=1200, **environment):
    """Runs a command to its end, checks whether it succeeded, and returns what it printed."""
    done = subprocess.run(
        [str(word) for word in command],
        cwd=cwd,
        env={**os.environ, **{name: str(value) for name, value in environment.items()}},
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        encoding="utf-8",
        timeout=timeout,
        check=False,
    )
    assert (done.returncode == 0) == succeeds, done.stdout + done.stderr
    return done


def run_python(module, script, **options):
    """Runs `script` in a new interpreter, since a process can hold only one ZORBANT_CPU."""
    command = [sys.executable, "-c", textwrap.dedent(script)]
    return run(*command, timeout=120, PYTHONPATH=BUILD / module, **options)


def outputs_of(module, inputs, folder, **environment):
    """What one predictor of `module` answers to each of the inputs."""
    np.save(folder / "inputs.npy", inputs)
    script = """
        import numpy, ZORBANT_CPU
        predictor = ZORBANT_CPU.Predictor()
        numpy.save("outputs.npy", [predictor.submit(x) for x in numpy.load("inputs.npy")])
    """
    run_python(module, script, cwd=folder, **environment)
    return np.load(folder / "outputs.npy")
