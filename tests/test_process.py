"""The module in its process: forks, memory, buffered output and other pybind11 modules."""

import pytest

from support import BUILD, PROGRESS, ROOT, run_python


@pytest.mark.parametrize("requests", [0, 1], ids=["before any request", "after one"])
def test_a_forked_child_gives_the_parents_numbers_and_the_parent_keeps_its_threads(requests):
    script = f"""
        import multiprocessing, os, numpy, ZORBANT_CPU
        image = numpy.random.rand(1, 3, 112, 112).astype("float32")
        predictor = ZORBANT_CPU.Predictor()
        answers = [predictor.submit(image) for _ in range({requests})]

        def answer(inherited):
            return (predictor if inherited else ZORBANT_CPU.Predictor()).submit(image)

        for inherited in (True, False):
            with multiprocessing.get_context("fork").Pool(1) as pool:
                answers.append(pool.apply_async(answer, [inherited]).get(timeout=60))

        before = set(os.listdir("/proc/self/task"))
        assert (numpy.array(answers) == predictor.submit(image)).all()
        assert len(set(os.listdir("/proc/self/task")) - before) == 2  # And this one makes three.
    """
    run_python("module", script, OMP_NUM_THREADS=3)


def test_neither_predictors_nor_requests_leave_memory_behind():
    script = """
        from probes import IMAGE, megabytes, new_predictor

        def work(rounds):
            for _ in range(rounds):
                new_predictor().submit(IMAGE)
            return megabytes("VmRSS")

        warm = work(10)
        growth = work(1000) - warm
        assert growth < 30, growth  # One tensor lost in each round makes 150 MB.
    """
    run_python("copying_module", script, cwd=ROOT / "benchmarks")


@pytest.mark.parametrize(("module", "lines"), [("copying_module", 4), ("rigged_module", 3)])
def test_progress_is_flushed_even_if_the_construction_fails(module, lines, tmp_path):
    script = """
        import os, ZORBANT_CPU
        try:
            ZORBANT_CPU.Predictor()
        finally:
            os._exit(0)  # Drops whatever is still in a buffer.
    """
    done = run_python(module, script, cwd=tmp_path, PYTHONUNBUFFERED="")
    assert done.stdout.splitlines() == PROGRESS[:lines]


@pytest.mark.parametrize("order", ["ZORBANT_CPU, neighbour", "neighbour, ZORBANT_CPU"])
def test_a_module_with_the_new_string_layout_shares_no_state_with_ours(order):
    script = f"""
        import {order}
        assert neighbour.Thing.__base__ is not ZORBANT_CPU.Predictor.__base__
    """
    run_python("copying_module", script, cwd=BUILD / "tests")
