"""Which mirror the test tree is built from: read from the machine's apt sources in either form."""
import pytest

import rootfs

DEB822 = """Types: deb
# a comment
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://src.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no
"""

ONE_LINE = """# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/k.gpg] http://mirror.example/debian bookworm main
deb http://mirror.example/debian trixie main
deb http://other.example/debian bookworm contrib
deb http://security.example/debian-security bookworm-security main
"""


@pytest.mark.parametrize("name,text", [("debian.sources", DEB822), ("../sources.list", ONE_LINE)])
def test_debian_sources_of_the_release_with_main(tmp_path, name, text):
    (tmp_path / "sources.list.d").mkdir()
    (tmp_path / "sources.list.d" / name).write_text(text)
    pairs = rootfs.host_debian_sources(tmp_path)
    assert pairs[0] == ("http://mirror.example/debian", "bookworm")
    assert ("http://security.example/debian-security", "bookworm-security") in pairs
    assert not [p for p in pairs if "off." in p[0] or "src." in p[0] or "other." in p[0]
                or "commented." in p[0] or p[1] == "trixie"]


def test_no_debian_source_is_a_clear_error(tmp_path):
    (tmp_path / "sources.list.d").mkdir()
    (tmp_path / "sources.list.d" / "node.list").write_text("deb https://node.example/ nodistro main\n")
    with pytest.raises(rootfs.TreeBuildError, match="no apt source for Debian bookworm"):
        rootfs.host_mirror(tmp_path)
