from typing import Any

import numpy

class zqException(Exception):
    """A refused input, or a failure that the predictor detected."""

class Predictor:
    """The embedded network, loaded and ready to run."""

    def __init__(self, gpu: int = -1) -> None: ...
    def submit(
        self, __array: numpy.ndarray[Any, numpy.dtype[numpy.float32]]
    ) -> numpy.ndarray[Any, numpy.dtype[numpy.float32]]:
        """Submit numpy array of shape {1, 3, 112, 112}, dtype = float32 for processing."""
