"""The installed module in one process with a current PyTorch, and against timm's own model."""

import os

import numpy as np
import pytest

from default_network import weights_file
from support import pictures, run

COMPARE = """
import multiprocessing, sys, numpy, safetensors.torch, timm, torch, ZORBANT_CPU
model = timm.create_model("resnet18", num_classes=0).eval()
weights = safetensors.torch.load_file(sys.argv[1])
model.load_state_dict({name: weights[name] for name in model.state_dict()})
predictor = ZORBANT_CPU.Predictor()
differences = [
    predictor.submit(picture) - model(torch.from_numpy(picture)).detach().numpy()
    for picture in numpy.load(sys.argv[2])
]
def answer():
    return predictor.submit(numpy.load(sys.argv[2])[-1])
with multiprocessing.get_context("fork").Pool(1) as pool:
    assert (pool.apply_async(answer).get(timeout=60) == answer()).all()
print(torch.__version__, timm.__version__, numpy.abs(differences).max())
"""


@pytest.mark.parametrize("isa", ["ALL", "AVX2"])
@pytest.mark.parametrize("order", ["torch, ZORBANT_CPU", "ZORBANT_CPU, torch"])
def test_both_work_side_by_side_agree_and_survive_a_fork(order, isa, tmp_path):
    np.save(tmp_path / "pictures.npy", pictures())
    python = os.environ["ZORBANT_USER_PYTHON"]
    command = python, "-c", f"import {order}" + COMPARE, weights_file(), tmp_path / "pictures.npy"
    torch, timm, difference = run(*command, DNNL_MAX_CPU_ISA=isa).stdout.split()[-3:]
    print(f"torch {torch}, timm {timm}: the largest difference is {difference}")
    assert float(difference) < 1e-4
