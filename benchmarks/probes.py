"""The measurements. benchmark.py runs each in a new process, with one of the modules on its path.

Imports stand where they are needed, so that neither side pays for the other's in time or memory.
"""

import json
import sys
import time

import numpy as np

IMAGE = np.linspace(-2, 2, 3 * 112 * 112, dtype=np.float32).reshape(1, 3, 112, 112)


def new_predictor():
    import ZORBANT_CPU

    return ZORBANT_CPU.Predictor()


def new_peer(model, threads):
    import onnxruntime

    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = int(threads)
    session = onnxruntime.InferenceSession(model, options, providers=["CPUExecutionProvider"])
    return lambda image: session.run(None, {"image": image})[0]


def megabytes(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field)) * 1024 / 1e6


def seconds(call, *args):
    """How long the call takes, without the release of its result."""
    start = time.perf_counter()
    _result = call(*args)
    return time.perf_counter() - start


def median_seconds(call, argument, calls):
    return float(np.median([seconds(call, argument) for _ in range(calls)]))


def request_rounds(model, threads):
    sides = new_predictor().submit, new_peer(model, threads)
    np.testing.assert_allclose(sides[0](IMAGE), sides[1](IMAGE), rtol=0, atol=1e-4)

    def one_round(side):
        time.sleep(0.2)  # The other side's threads spin for a while before they go idle.
        return median_seconds(side, IMAGE, calls=20)

    return [[one_round(side) for side in sides] for _ in range(40)]


def copy_times():
    submit = new_predictor().submit
    return [median_seconds(submit, image, 5000) for image in (IMAGE, np.asfortranarray(IMAGE))]


def first_result(*peer):
    """The moment of the first result, on a clock that processes share, and the peak memory."""
    submit = new_peer(*peer) if peer else new_predictor().submit
    submit(IMAGE)
    return time.monotonic(), megabytes("VmHWM")


def construction_rounds(text_length):
    import binascii
    import os

    text = binascii.b2a_base64(os.urandom(int(text_length) * 3 // 4), newline=False)
    new_predictor()
    return [[seconds(new_predictor), seconds(binascii.a2b_base64, text)] for _ in range(7)]


def memory_growth():
    import contextlib

    from ZORBANT_CPU import zqException

    refused = IMAGE.astype(np.float64)

    def work(constructions):
        for _ in range(constructions):
            predictor = new_predictor()
            for _ in range(100):
                predictor.submit(IMAGE)
                with contextlib.suppress(zqException):
                    predictor.submit(refused)
        return megabytes("VmRSS")

    warm = work(10)
    return work(1000) - warm


if __name__ == "__main__":
    print(json.dumps(globals()[sys.argv[1]](*sys.argv[2:])))
