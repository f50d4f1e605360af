"""Fixtures of the package suites: the built .deb and its content unpacked."""
import os
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("TAVI_SOURCE", Path(__file__).resolve().parents[2]))


def built_deb():
    """The one tavi-monitoring_*.deb that scripts/package.sh left in TAVI_DEB_DIR."""
    where = os.environ.get("TAVI_DEB_DIR")
    if not where:
        pytest.fail("TAVI_DEB_DIR must name the directory of the built package (scripts/package.sh --out)")
    debs = sorted(Path(where).glob("tavi-monitoring_*.deb"))
    if len(debs) != 1:
        pytest.fail("expected one tavi-monitoring_*.deb in %s, found %s" % (where, [d.name for d in debs]))
    return debs[0]


@pytest.fixture(scope="session")
def deb():
    return built_deb()


@pytest.fixture(scope="session")
def unpacked(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("deb")
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return root
