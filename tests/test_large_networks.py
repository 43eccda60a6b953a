"""The default network and the full-size one, through the packer, the compiler and the module."""

import numpy as np
import onnxruntime
import pytest

from full_size_network import expected_output
from onnx_resnet import onnx_model
from support import BUILD, SHAPE, outputs_of, pictures


@pytest.fixture(scope="module")
def reference_embeddings():
    session = onnxruntime.InferenceSession(onnx_model(), providers=["CPUExecutionProvider"])
    return np.array([session.run(None, {"image": picture})[0] for picture in pictures()])


@pytest.mark.parametrize(("isa", "threads"), [("ALL", 1), ("ALL", 3), ("AVX2", 2)])
def test_the_default_network_agrees_with_onnx_runtime(reference_embeddings, isa, threads, tmp_path):
    settings = {"DNNL_MAX_CPU_ISA": isa, "OMP_NUM_THREADS": threads}
    embeddings = outputs_of("module", pictures(), tmp_path, **settings)
    assert embeddings.shape == reference_embeddings.shape
    assert np.abs(embeddings - reference_embeddings).max() < 1e-4


@pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
def test_one_value_that_is_not_finite_spoils_its_own_embedding_only(value, tmp_path):
    good, bad = pictures()[[-1, -1]]
    bad[0, 2, 111, 111] = value
    before, spoilt, after = outputs_of("module", [good, bad, good], tmp_path)
    assert np.isnan(spoilt).all()
    assert np.array_equal(after, before)


@pytest.mark.parametrize(("net", "full", "rest"), [("init", 94_123, 1_652), ("predict", 4, 1_448)])
def test_the_full_size_texts_are_cut_into_whole_pieces_and_a_rest(net, full, rest):
    with (BUILD / "full_size_module" / f"{net}_net_text.cc").open() as source:
        lengths = [len(line.split('"')[1]) for line in source if line.startswith('"')]
    assert lengths == [2048] * full + [rest]


def test_every_parameter_of_the_full_size_network_arrives(tmp_path):
    image = np.random.RandomState(1).randint(1, 9, SHAPE).astype(np.float32)
    (output,) = outputs_of("full_size_module", [image], tmp_path)
    assert np.array_equal(output, expected_output(image))
