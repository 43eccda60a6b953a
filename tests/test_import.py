"""Importing the module, and leaving a process that has used it."""

import sys

import pytest
import ZORBANT_CPU

from support import run, run_python

VERSION = "{}.{}".format(*sys.version_info)
REPORT_IMPORT_ERROR = """
    import sys
    try:
        import ZORBANT_CPU
    except ImportError as error:
        assert error.__cause__ is None and error.__context__ is None
        assert "ZORBANT_CPU" not in sys.modules
        print(error, end="")
"""


def test_the_module_has_two_names_and_exports_one_symbol():
    names = {name for name in vars(ZORBANT_CPU) if not name.startswith("__")}
    assert names == {"Predictor", "zqException"}
    assert ZORBANT_CPU.__doc__ is None
    symbols = run("nm", "-D", "--defined-only", ZORBANT_CPU.__file__).stdout
    assert symbols.split()[2:] == ["PyInit_ZORBANT_CPU"]


def test_the_exception_class_is_a_plain_exception():
    exception = ZORBANT_CPU.zqException
    assert exception.__bases__ == (Exception,)
    assert (exception.__module__, exception.__name__) == ("ZORBANT_CPU", "zqException")


def test_import_is_silent_and_needs_neither_numpy_nor_the_networks(tmp_path):
    script = "import sys, ZORBANT_CPU; assert 'numpy' not in sys.modules"
    done = run_python("rigged_module", script, cwd=tmp_path)
    assert done.stdout + done.stderr == ""


@pytest.mark.parametrize("version", [VERSION, VERSION + ".5 (default)", VERSION + "rc1"])
def test_the_interpreter_of_the_build_is_accepted(version):
    run_python("rigged_module", "import ZORBANT_CPU", RIGGED_VERSION=version)


@pytest.mark.parametrize("version", [VERSION + "0", VERSION + "9.1", "3.1.5 (a, b)", "2.7.18", "3"])
def test_any_other_interpreter_is_refused(version):
    assert run_python("rigged_module", REPORT_IMPORT_ERROR, RIGGED_VERSION=version).stdout == (
        f"Python version mismatch: module was compiled for Python {VERSION}, "
        f"but the interpreter version is incompatible: {version}."
    )


def test_a_failed_import_is_an_unchained_import_error_and_can_be_retried():
    retry = """
    import os
    del os.environ["RIGGED_FAILURE"]
    from ZORBANT_CPU import Predictor, zqException
    """
    done = run_python("rigged_module", REPORT_IMPORT_ERROR + retry, RIGGED_FAILURE=1)
    assert "Error" in done.stdout


def test_a_second_run_of_the_entry_point_fails_and_spoils_nothing():
    script = """
        import ctypes, numpy, pytest, ZORBANT_CPU
        with pytest.raises(ImportError, match="already registered"):
            ctypes.PyDLL(ZORBANT_CPU.__file__).PyInit_ZORBANT_CPU()
        with pytest.raises(ZORBANT_CPU.zqException):
            ZORBANT_CPU.Predictor().submit(numpy.zeros(1))
    """
    run_python("copying_module", script)


def test_submit_tries_again_when_numpy_could_not_be_imported():
    script = """
        import sys, pytest, ZORBANT_CPU
        predictor = ZORBANT_CPU.Predictor()
        sys.modules["numpy"] = None
        with pytest.raises(ImportError):
            predictor.submit(None)
        del sys.modules["numpy"]
        import numpy
        assert predictor.submit(numpy.ones((1, 3, 112, 112), "float32")).all()
    """
    run_python("copying_module", script)


def test_a_process_exits_cleanly_with_predictors_and_exceptions_alive():
    script = """
        import ctypes, numpy, ZORBANT_CPU
        kept, leaked = ZORBANT_CPU.Predictor(), ZORBANT_CPU.Predictor()
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(leaked))
        leaked.submit(numpy.ones((1, 3, 112, 112), "float32"))
        try:
            kept.submit(numpy.zeros(1))
        except ZORBANT_CPU.zqException as error:
            error.cycle = [error, kept]
            ZORBANT_CPU.zqException.last = error
    """
    run_python("copying_module", script)
