import sys

import pytest

pytest.register_assert_rewrite("support")

from support import BUILD  # noqa: E402

# The ZORBANT_CPU of the tests' own process is the one whose network only copies.
sys.path.insert(0, str(BUILD / "copying_module"))
