"""Hands the build to CMake, with the definitions in the environment variable CMAKE_ARGS."""

import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TRIAL = """
import sys
sys.path.insert(0, sys.argv[1])
try:
    import ZORBANT_CPU
    ZORBANT_CPU.Predictor()
except Exception as error:
    sys.exit(str(error).partition("\\n")[0])  # Caffe2 appends a native backtrace.
"""


def try_module(folder, cmake_cache):
    """Stops the build unless the module in `folder` can construct a predictor."""
    command = [sys.executable, "-c", TRIAL, folder]
    trial = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    if trial.returncode != 0:
        files = re.findall(r"ZORBANT_(\w+)_NET:\w+=(.+)", os.fsdecode(cmake_cache.read_bytes()))
        networks = " and ".join(f"the {role.lower()} net {path}" for role, path in files)
        sys.exit(
            f"No predictor can be made from {networks or 'the default network'}. "
            f"Predictor() ended with status {trial.returncode}:\n{os.fsdecode(trial.stderr)}"
        )


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        destination = Path(self.get_ext_fullpath(extension.name)).parent
        definitions = [f"-DPython_EXECUTABLE={sys.executable}"]
        definitions += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        for arguments in (
            ["-S", ".", "-B", self.build_temp, "-GNinja", *definitions],
            ["--build", self.build_temp],
            ["--install", self.build_temp, "--prefix", destination],
        ):
            if subprocess.call(["cmake", *arguments]) != 0:
                sys.exit("CMake failed; its message is above.")
        try_module(destination, Path(self.build_temp, "CMakeCache.txt"))


# The commands behind `pip install -e`, in old and in new setuptools.
if {"develop", "editable_wheel"} & set(sys.argv):
    sys.exit("ZORBANT_CPU is compiled and cannot be editable. Install it without -e.")

# A new folder each time, so that no build can carry the network of an earlier one. The metadata
# goes there too: left beside this file, an old pip takes it for an installation.
with tempfile.TemporaryDirectory() as build_folder:
    setup(
        name="ZORBANT_CPU",
        version="1.0.0",
        description="One neural network, carried inside a Python module and run on the CPU",
        long_description=Path("README.md").read_text(encoding="utf-8"),
        long_description_content_type="text/markdown",
        python_requires=">=3.6",
        install_requires=["numpy"],
        packages=[],
        ext_modules=[Extension("ZORBANT_CPU", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        options={"build": {"build_base": build_folder}, "egg_info": {"egg_base": build_folder}},
    )
