"""The class Predictor, on the network whose output is its input."""

import copy
import pickle
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from ZORBANT_CPU import Predictor, zqException

from support import PROGRESS, SHAPE

IMAGE = np.arange(np.prod(SHAPE), dtype=np.float32).reshape(SHAPE)
IMAGE.flags.writeable = False
WRONG_DTYPE = "Incorrect array dtype, expecting float32"
WRONG_SHAPE = "Incorrect input shape, expecting {1, 3, 112, 112}"


@pytest.fixture(scope="module")
def predictor():
    return Predictor()


def assert_works(predictor):
    assert np.array_equal(predictor.submit(IMAGE), IMAGE)


# Construction


@pytest.mark.parametrize("gpu", [-1, 0, 5, -7, True, np.int64(3), 2**31 - 1, -(2**31)])
def test_any_gpu_gives_the_same_predictor_and_progress(gpu, capfd):
    predictors = [Predictor(), Predictor(gpu), Predictor(gpu=gpu)]
    assert capfd.readouterr().out.splitlines() == PROGRESS * 3
    while predictors:
        assert_works(predictors.pop())


@pytest.mark.parametrize(
    ("args", "kwargs"),
    [
        *(((gpu,), {}) for gpu in (1.0, None, "1", 2**31, -(2**31) - 1, 2**99)),
        ((0, 1), {}),
        ((0,), {"gpu": 1}),
        ((), {"device": 0}),
        ((), {"\ud800": 0}),
    ],
)
def test_other_arguments_are_refused_before_any_work(args, kwargs, capfd):
    with pytest.raises(TypeError):
        Predictor(*args, **kwargs)
    assert capfd.readouterr().out == ""


def test_an_object_is_initialised_only_once(capfd):
    predictor = Predictor.__new__(Predictor)

    class InitialisesWhenRead:
        def __index__(self):
            predictor.__init__()
            return 0

    predictor.__init__(InitialisesWhenRead())
    assert predictor.__init__(3) is None
    assert capfd.readouterr().out.splitlines() == PROGRESS
    assert_works(predictor)


def test_an_object_without_a_predictor_refuses_requests_until_initialised():
    class Early(Predictor):
        def __init__(self):
            assert repr(self) == "<ZORBANT.Predictor>"
            with pytest.raises(TypeError, match="not initialised"):
                self.submit(IMAGE)
            super().__init__()

    assert_works(Early())

    bare = Predictor.__new__(Predictor)
    assert str(bare) == "<ZORBANT.Predictor>"
    with pytest.raises(TypeError, match="not initialised"):
        bare.submit(IMAGE)
    bare.__init__()
    assert_works(bare)


def test_the_documentation_shows_the_signatures():
    assert Predictor.__init__.__doc__ == (
        "__init__(self: ZORBANT_CPU.Predictor, gpu: int = -1) -> None\n"
    )
    assert Predictor.__repr__.__doc__ == "__repr__(self: ZORBANT_CPU.Predictor) -> str\n"
    assert Predictor.submit.__doc__ == (
        "submit(self: ZORBANT_CPU.Predictor, arg0: numpy.ndarray) -> numpy.ndarray[numpy.float32]"
        "\n\nSubmit numpy array of shape {1, 3, 112, 112}, dtype = float32 for processing.\n"
    )


# Requests


class Hostile(np.ndarray):
    """An array that can only be read through its C structure."""

    def __getattribute__(self, name):
        assert name == "__array_finalize__"  # NumPy's own, when it makes the view.

    __getitem__ = __array__ = None


class Impostor:
    __class__ = Predictor


def field_of_records(_):
    records = np.zeros(SHAPE, [("odd", "u1"), ("value", "f4")])
    records["value"] = IMAGE
    return records["value"]


def memory_mapped(folder):
    IMAGE.tofile(str(folder / "image"))
    return np.memmap(str(folder / "image"), np.float32, "r", shape=SHAPE)


LAYOUTS = {
    "read-only": lambda _: IMAGE,
    "Fortran": lambda _: np.asfortranarray(IMAGE),
    "channels last": lambda _: IMAGE.reshape(1, 112, 112, 3).transpose(0, 3, 1, 2),
    "every second": lambda _: np.repeat(IMAGE, 2, axis=3)[..., ::2],
    "reversed": lambda _: IMAGE[::-1, ::-1, ::-1, ::-1],
    "broadcast row": lambda _: np.broadcast_to(IMAGE[0, 0, 1], SHAPE),
    "broadcast scalar": lambda _: np.broadcast_to(np.float32(7), SHAPE),
    "unaligned data": lambda _: np.frombuffer(b"x" + IMAGE.tobytes(), "f4", -1, 1).reshape(SHAPE),
    "unaligned strides": field_of_records,
    "masked": lambda _: np.ma.masked_greater(IMAGE, 100),
    "memory-mapped": memory_mapped,
    "hostile subclass": lambda _: IMAGE.view(Hostile),
    "dtype with metadata": lambda _: IMAGE.view(np.dtype("f4", metadata={"unit": "m"})),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_values_are_taken_by_index_whatever_the_layout(predictor, layout, tmp_path):
    array = LAYOUTS[layout](tmp_path)
    result = predictor.submit(array)
    assert type(result) is np.ndarray
    assert np.array_equal(result, np.ndarray.view(array, np.ndarray))


def test_a_result_is_the_callers_own():
    predictor, image = Predictor(), IMAGE.copy()
    first = predictor.submit(image)
    assert np.array_equal(image, IMAGE)
    image += 1
    second = predictor.submit(image)
    del predictor
    assert np.array_equal(first, IMAGE)
    assert np.array_equal(second, IMAGE + 1)
    assert first.dtype == np.float32
    assert all(first.flags[flag] for flag in ("C_CONTIGUOUS", "OWNDATA", "WRITEABLE"))


@pytest.mark.parametrize(
    ("shape", "dtype", "text"),
    [
        *((SHAPE, dtype, WRONG_DTYPE) for dtype in ("f8", "f2", ">f4", "i4", "O", [("x", "f4")])),
        ((2, 2), "f8", WRONG_DTYPE),
        ((), "f4", WRONG_SHAPE),
        ((3, 112, 112), "f4", WRONG_SHAPE),
        ((1, 3, 112, 112, 1), "f4", WRONG_SHAPE),
        ((0, 3, 112, 112), "f4", WRONG_SHAPE),
        ((1, 1, 112, 112), "f4", WRONG_SHAPE),
        ((1, 3, 111, 112), "f4", WRONG_SHAPE),
        ((1, 3, 112, 113), "f4", WRONG_SHAPE),
        ((1, 112, 112, 3), "f4", WRONG_SHAPE),
    ],
)
def test_a_wrong_array_is_refused_with_a_fixed_text(predictor, shape, dtype, text):
    with pytest.raises(zqException) as caught:
        predictor.submit(np.zeros(shape, dtype))
    assert caught.value.args == (text,)
    assert_works(predictor)


MISUSES = {
    "list": lambda p: p.submit(IMAGE.tolist()),
    "buffer": lambda p: p.submit(memoryview(IMAGE)),
    "scalar": lambda p: p.submit(np.float32(1)),
    "None": lambda p: p.submit(None),
    "no array": lambda p: p.submit(),
    "two arrays": lambda p: p.submit(IMAGE, IMAGE),
    "keyword": lambda p: p.submit(arg0=IMAGE),
    "unprintable keyword": lambda p: p.submit(**{"\ud800": 0}),
    "submit on None": lambda _: Predictor.submit(None, IMAGE),
    "submit on an impostor": lambda _: Predictor.submit(Impostor(), IMAGE),
    "repr on None": lambda _: Predictor.__repr__(None),
    "init on None": lambda _: Predictor.__init__(None),
    "the base class": lambda _: Predictor.__base__(),
    "a sibling class": lambda _: type("Sibling", Predictor.__bases__, {})(),
    "copy": copy.copy,
    "pickle": pickle.dumps,
    "old pickle": lambda p: pickle.loads(pickle.dumps(p, protocol=0)),
}


@pytest.mark.parametrize("misuse", MISUSES)
def test_misuse_is_a_type_error(predictor, misuse):
    with pytest.raises(TypeError):
        MISUSES[misuse](predictor)
    assert_works(predictor)


def test_requests_keep_no_references(predictor):
    good, refused = IMAGE.copy(), np.zeros(1)
    before = sys.getrefcount(good), sys.getrefcount(refused)
    result, fresh = predictor.submit(good), IMAGE.copy()
    with pytest.raises(zqException):
        predictor.submit(refused)
    after = sys.getrefcount(good), sys.getrefcount(refused)
    assert after == before
    assert sys.getrefcount(result) == sys.getrefcount(fresh)


@pytest.mark.parametrize("shared", [True, False], ids=["one predictor", "one each"])
def test_every_thread_gets_its_own_answers(predictor, shared):
    def work(thread):
        mine = predictor if shared else Predictor()
        images = (IMAGE + 1000 * thread + request for request in range(300))
        return all(np.array_equal(mine.submit(image), image) for image in images)

    with ThreadPoolExecutor(8) as pool:
        assert all(pool.map(work, range(8)))
