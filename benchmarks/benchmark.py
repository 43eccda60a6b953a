"""Prints the README's table of speed and memory. Run it with `make benchmark`.

Where two sides are compared they take turns, and the ratio is the median of the rounds' ratios.
"""

import json
import platform
import re
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import onnxruntime

from full_size_network import INIT_TEXT_LENGTH
from onnx_resnet import onnx_model
from support import BUILD, ROOT, run


def probe(module, name, *args, threads=2):
    command = sys.executable, ROOT / "benchmarks" / "probes.py", name, *args
    done = run(*command, PYTHONPATH=BUILD / module, OMP_NUM_THREADS=threads)
    return json.loads(done.stdout.splitlines()[-1])


def write_peer_model(path):
    """Saves the model with its batch norms folded, as ours are, for a fair start."""
    options = onnxruntime.SessionOptions()
    options.graph_optimization_level = onnxruntime.GraphOptimizationLevel.ORT_ENABLE_BASIC
    options.optimized_model_filepath = str(path)
    onnxruntime.InferenceSession(onnx_model(), options, providers=["CPUExecutionProvider"])


def row(what, limit, measured, detail=""):
    print(f"| {what} | {limit} | {measured} | {detail} |", flush=True)


def ratio_row(what, limit, rounds):
    ours, theirs = np.transpose(rounds) * 1000
    detail = f"{np.median(ours):.1f} ms against {np.median(theirs):.1f} ms"
    row(what, f"{limit}x", f"{np.median(ours / theirs):.2f}x", detail)


def report_requests(model):
    for threads, words in ((1, "1 thread"), (2, "2 threads")):
        rounds = probe("module", "request_rounds", model, threads, threads=threads)
        ratio_row(f"`submit` over the peer, {words}", 1.25, rounds)

    request = np.median(rounds, axis=0)[0]
    for order, copy in zip(("C", "Fortran"), probe("copying_module", "copy_times")):
        what = f"`submit` that only copies, {order} order, over `submit` on 2 threads"
        row(what, "1%", f"{copy / request:.2%}", f"{copy * 1e6:.0f} us")


def report_start(model):
    def start(*peer):
        started = time.monotonic()
        finished, peak = probe("module", "first_result", *peer)
        return finished - started, peak

    rounds = np.array([[start(), start(model, 2)] for _ in range(16)])[1:]  # The first reads files.
    ratio_row("process start to first result, over the peer", 2.2, rounds[..., 0])
    ours, theirs = rounds[..., 1].max(axis=0)
    row("peak memory of that process", "520 MB", f"{ours:.0f} MB", f"the peer: {theirs:.0f} MB")


def report_full_size():
    rounds = probe("full_size_module", "construction_rounds", INIT_TEXT_LENGTH)
    ratio_row("a further `Predictor()` at full size, over `binascii.a2b_base64`", 2.5, rounds)
    _, peak = probe("full_size_module", "first_result")
    row("peak memory of one construction and request at full size", "1,250 MB", f"{peak:,.0f} MB")


def report_growth():
    what = "memory growth over 100,000 good and 100,000 refused requests and 1,000 constructions"
    row(what, "2 MB", f"{probe('copying_module', 'memory_growth'):.1f} MB")


def main():
    processor = re.search(r"model name\s*: (.*)", Path("/proc/cpuinfo").read_text()).group(1)
    print(f"{processor}, Python {platform.python_version()}, NumPy {np.__version__}")
    print(f"The peer is ONNX Runtime {onnxruntime.__version__}.\n")
    print("| what | limit | measured | |\n|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        model = Path(folder, "resnet18.onnx")
        write_peer_model(model)
        report_requests(model)
        report_start(model)
    report_full_size()
    report_growth()


if __name__ == "__main__":
    main()
