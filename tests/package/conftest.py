"""Fixtures of the package suites: the built .deb and its content unpacked."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from built import built_deb  # noqa: E402

SOURCE = Path(os.environ.get("TAVI_SOURCE", Path(__file__).resolve().parents[2]))


@pytest.fixture(scope="session")
def deb():
    return built_deb()


@pytest.fixture(scope="session")
def unpacked(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("deb")
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return root
