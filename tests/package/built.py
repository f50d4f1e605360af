"""The tool's package as scripts/package.sh left it, for the package and system suites."""
import os
from pathlib import Path

import pytest


def built_deb():
    """The one tavi-monitoring_*.deb in TAVI_DEB_DIR."""
    where = os.environ.get("TAVI_DEB_DIR")
    if not where:
        pytest.fail("TAVI_DEB_DIR must name the directory of the built package (scripts/package.sh --out)")
    debs = sorted(Path(where).glob("tavi-monitoring_*.deb"))
    if len(debs) != 1:
        pytest.fail("expected one tavi-monitoring_*.deb in %s, found %s" % (where, [d.name for d in debs]))
    return debs[0]
