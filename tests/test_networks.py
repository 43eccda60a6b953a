"""Unusual and faulty networks, each in a process of its own."""

import textwrap

import pytest

from copying_network import INIT, PREDICT, parse
from support import PROGRESS, run_python, write_text

PRELUDE = """
import os, numpy, pytest
from ZORBANT_CPU import Predictor, zqException
ones = numpy.ones((1, 3, 112, 112), "float32")
"""

# Makes a run report failure without throwing.
CLOSED_QUEUE = """
    op { type: "CreateBlobsQueue" output: "queue" arg { name: "num_blobs" i: 1 } }
    op { type: "CloseBlobsQueue" input: "queue" }"""
DEQUEUE = 'op { type: "DequeueBlobs" input: "queue" output: "324" }'


def fill(blob, arguments=""):
    return f'op {{ type: "ConstantFill" output: "{blob}" {arguments} }}'


@pytest.fixture
def run_with(tmp_path):
    """Runs a script on two networks, in protobuf's text form or as bytes; returns its lines."""

    def run(init, predict, script):
        for name, net in (("init_net.txt", init), ("predict_net.txt", predict)):
            data = net if isinstance(net, bytes) else parse(net).SerializeToString()
            (tmp_path / name).write_text(write_text(data))
        done = run_python("rigged_module", PRELUDE + textwrap.dedent(script), cwd=tmp_path)
        return done.stdout.splitlines()

    return run


@pytest.mark.parametrize("shape", [(1, 512), (1, 1000), (2, 3, 4), (), (0,), (2, 0, 3)], ids=str)
def test_the_network_decides_the_shape_of_the_result(run_with, shape):
    arguments = f'arg {{ name: "shape" ints: {list(shape)} }} arg {{ name: "value" f: 2.5 }}'
    script = f"""
        result = Predictor().submit(ones)
        assert result.shape == {shape} and result.dtype == "float32" and (result == 2.5).all()
    """
    run_with(INIT, 'name: "net"' + fill("324", arguments), script)


ON_CUDA = "device_option { device_type: 1 device_id: 3 }"
WORKABLE = {
    "input of integers": (fill("1", 'arg { name: "dtype" i: 2 }'), PREDICT),
    "input that is no tensor": ('op { type: "CreateMutex" output: "1" }', PREDICT),
    "nets of one name": ('name: "copy"' + INIT, PREDICT),
    "nets meant for a GPU": (ON_CUDA + INIT, ON_CUDA + PREDICT),
    "operators on oneDNN": (
        INIT,
        """name: "net"
        op { type: "CopyCPUToIDEEP" input: "1" output: "x" device_option { device_type: 5 } }
        op { type: "CopyIDEEPToCPU" input: "x" output: "324" device_option { device_type: 5 } }""",
    ),
}


@pytest.mark.parametrize("case", WORKABLE)
def test_unusual_networks_work(run_with, case):
    script = "assert numpy.array_equal(Predictor().submit(ones), ones)"
    assert run_with(*WORKABLE[case], script) == PROGRESS


UNLOADABLE = {
    "init net does not parse": (b"\xff\xff", PREDICT, "RuntimeError", "does not parse"),
    "predict net does not parse": (INIT, b"\xff\xff", "RuntimeError", "does not parse"),
    "init run fails": (
        INIT + CLOSED_QUEUE + DEQUEUE,
        PREDICT,
        "zqException",
        "^RunNetOnce failed$",
    ),
    "unknown net type": (INIT, 'type: "none"' + PREDICT, "zqException", "^CreateNet failed$"),
    "no name": (INIT, "", "RuntimeError", "Net definition should have a name."),
    "unknown operator": ('op { type: "Nonesuch" }', PREDICT, "RuntimeError", "Nonesuch"),
    "operator without its input": ("", PREDICT, "RuntimeError", "non-existing input blob"),
}


@pytest.mark.parametrize("case", UNLOADABLE)
def test_a_failed_construction_leaves_no_predictor(run_with, case):
    init, predict, error, text = UNLOADABLE[case]
    script = f"""
        predictor = Predictor.__new__(Predictor)
        with pytest.raises({error}, match={text!r}):
            predictor.__init__()
        with pytest.raises(TypeError):
            predictor.submit(ones)
    """
    assert run_with(init, predict, script) == PROGRESS[:3]


TOO_DEEP = f'arg {{ name: "shape" ints: {[1] * 65} }}'
UNANSWERABLE = {
    "no input blob": ("", fill("324"), "zqException", 'Blob "1" is missing'),
    "no output blob": (INIT, fill("other"), "zqException", 'Blob "324" is missing'),
    "run fails": (INIT + CLOSED_QUEUE, DEQUEUE, "zqException", "^RunNet failed$"),
    "no tensor": (INIT, 'op { type: "CreateMutex" output: "324" }', "RuntimeError", "wrong type"),
    "integers": (INIT, fill("324", 'arg { name: "dtype" i: 2 }'), "RuntimeError", "type mismatch"),
    "no storage": (
        INIT,
        fill("324") + 'op { type: "Free" input: "324" output: "324" }',
        "RuntimeError",
        "uninitialized",
    ),
    "too many dimensions for NumPy": (INIT, fill("324", TOO_DEEP), "ValueError", "dimensions"),
}


@pytest.mark.parametrize("case", UNANSWERABLE)
def test_a_request_that_the_network_cannot_answer_fails_alike_each_time(run_with, case):
    init, operators, error, text = UNANSWERABLE[case]
    script = f"""
        predictor = Predictor()
        for _ in range(2):
            with pytest.raises({error}, match={text!r}):
                predictor.submit(ones)
    """
    assert run_with(init, 'name: "net"' + operators, script) == PROGRESS


def test_a_predictor_recovers_from_an_operator_that_throws(run_with):
    script = """
        predictor = Predictor()
        with pytest.raises(RuntimeError, match="not finite"):
            predictor.submit(ones * numpy.nan)
        assert numpy.array_equal(predictor.submit(ones), ones)
    """
    run_with(INIT, 'op { type: "EnforceFinite" input: "1" }' + PREDICT, script)


def test_each_predictor_has_its_own_workspace_and_refused_input_does_not_run(run_with):
    init = INIT + fill("324", 'arg { name: "shape" ints: [1, 3, 112, 112] }')
    running_total = 'name: "net" op { type: "Add" input: ["324", "1"] output: "324" }'
    script = """
        first, second = Predictor(), Predictor()
        with pytest.raises(zqException):
            first.submit(ones[0])
        assert [p.submit(ones).max() for p in (first, first, second, first)] == [1, 2, 1, 3]
    """
    run_with(init, running_total, script)


def test_each_text_is_built_at_its_first_use_and_kept(run_with):
    script = """
        os.rename("predict_net.txt", "later")
        with pytest.raises(MemoryError):
            Predictor()
        os.remove("init_net.txt")
        os.rename("later", "predict_net.txt")
        Predictor()
        os.remove("predict_net.txt")
        assert numpy.array_equal(Predictor().submit(ones), ones)
    """
    assert run_with(INIT, PREDICT, script) == PROGRESS[:3] + PROGRESS * 2
