"""The download cache, which every build and every interpreter of one user shares."""

import fcntl
import os
import shutil
from pathlib import Path


def cached(name, make):
    """Returns the path of the cache's entry `name`, making the entry first if it is missing.

    `make` gets an empty scratch folder and returns the finished file or folder inside it. Only
    then does the entry appear, in one step, so nothing that an interrupted run left is ever used.
    """
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache", "zorbant_cpu")
    entry = cache.resolve() / name
    if entry.exists():
        return entry

    cache.mkdir(parents=True, exist_ok=True)
    with (cache / "lock").open("w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not entry.exists():  # Another build may have made it while we waited.
            scratch = entry.with_name("scratch")
            shutil.rmtree(scratch, ignore_errors=True)
            scratch.mkdir()
            try:
                make(scratch).rename(entry)
            finally:
                shutil.rmtree(scratch)
    return entry
