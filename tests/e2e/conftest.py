import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
from sandbox import Sandbox  # noqa: E402


@pytest.fixture
def sb():
    if os.geteuid() != 0:
        pytest.skip("end-to-end suites need root for their private namespaces")
    box = Sandbox()
    yield box
    box.cleanup()
