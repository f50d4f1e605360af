"""Fixtures of the system tier: a cached Debian tree, and a freshly booted copy per test."""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import container as ct  # noqa: E402
import layout as lay  # noqa: E402
import rootfs  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "package"))
from built import built_deb  # noqa: E402

RUN_DIR = Path(os.environ.get("TAVI_SYSTEST_RUNS", "/var/tmp/tavi-systest-runs"))
SOURCE = Path(os.environ.get("TAVI_SOURCE", Path(__file__).resolve().parents[2]))
FIXTURES = SOURCE / "tests" / "fixtures"


# Set when the machine cannot boot a systemd: the run then ends with status 77, which CTest
# reports as skipped (not passed).
_SKIPPED_FOR = []


def cannot_boot_reason():
    """Why this machine cannot boot a systemd in namespaces at all, or None when it can."""
    if os.geteuid() != 0:
        return "the system tests need root"
    for tool in ("unshare", "nsenter", "chroot", "mount", "mknod"):
        if shutil.which(tool) is None:
            return "%s is not installed" % tool
    if "overlay" not in Path("/proc/filesystems").read_text():
        return "the kernel has no overlay file system"
    if ct._cgroup_parent() is None:
        return "no cgroup v2 hierarchy is mounted"
    r = subprocess.run(["unshare", "--fork", "--pid", "--mount", "--uts", "--ipc", "--net", "--cgroup",
                        "true"], capture_output=True, text=True)
    if r.returncode != 0:
        return "new namespaces are refused: " + r.stderr.strip()
    return None


def _pid_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def _remove_leftovers():
    """Work directories and cgroups of earlier runs whose process is gone."""
    if RUN_DIR.is_dir():
        for d in RUN_DIR.iterdir():
            owner = d.name.split("-", 1)[0]
            if owner.isdigit() and not _pid_alive(int(owner)):
                shutil.rmtree(d, ignore_errors=True)
    parent = ct._cgroup_parent()
    if parent is not None:
        for g in parent.glob("tavi-systest-*"):
            owner = g.name.split("-")[2]
            if owner.isdigit() and not _pid_alive(int(owner)):
                ct._remove_cgroup_tree(g)


@pytest.fixture(scope="session")
def deb():
    return built_deb()


@pytest.fixture(scope="session")
def tree(deb):
    reason = cannot_boot_reason()
    if reason:
        _SKIPPED_FOR.append(reason)
        pytest.skip("this machine cannot boot a systemd for the system tests: " + reason)
    _remove_leftovers()
    t = rootfs.obtain(deb)
    yield t
    t.release()


def pytest_sessionfinish(session, exitstatus):
    if _SKIPPED_FOR and exitstatus == 0:
        session.exitstatus = 77


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    rep = outcome.get_result()
    setattr(item, "rep_" + rep.when, rep)
    if rep.failed:
        item.parent.a_test_failed = True


class System(ct.Container):
    """A booted copy with the Tavi layout and the tool's package installed with apt-get."""

    state = None
    deb_name = None        # the package file the layout put in
    install_output = None  # what apt-get install printed

    def install_package(self):
        """apt-get install of the .deb that the layout put in, its dependencies from the tree's
        local repository (the system has no network)."""
        r = self.run("", argv=["apt-get", "install", "-y", lay.PACKAGE_DIR + "/" + self.deb_name],
                     env={"DEBIAN_FRONTEND": "noninteractive"}, timeout=300)
        self.install_output = r.stdout

    def tool(self, *args, timeout=300, lang=None):
        env = {"PATH": lay.STUB_BIN + ":" + ct.INNER_PATH, "LANG": lang}
        return self.run("", argv=[lay.TOOL] + list(args), env=env, check=False, timeout=timeout)


@pytest.fixture
def system(tree, deb, request):
    yield from _booted(tree, deb, lambda: getattr(getattr(request.node, "rep_call", None), "failed", False), tavi=True)


@pytest.fixture(scope="module")
def unchanged_system(tree, deb, request):
    """One booted copy for every test of a module, each of which only looks and changes nothing
    a later one could see: the boot and the installation are paid once."""
    yield from _booted(tree, deb, lambda: getattr(request.node, "a_test_failed", False), tavi=True)


@pytest.fixture
def debian_system(tree, deb, request):
    """A booted copy as Debian installs it, without the Tavi layout: Debian's own node exporter
    unit and environment file only."""
    yield from _booted(tree, deb, lambda: getattr(getattr(request.node, "rep_call", None), "failed", False),
                       tavi=False)


def _booted(tree, deb, failed, tavi):
    RUN_DIR.mkdir(parents=True, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="%d-" % os.getpid(), dir=RUN_DIR)
    box = System(tree.path, workdir)
    try:
        box.prepare()
        lay.Layout(box, deb, FIXTURES).apply(tavi=tavi)
        box.deb_name = deb.name
        box.state = box.boot()
        if box.state != "running":
            print("the system came up %s\n%s" % (box.state, box.diagnostics()))
        box.install_package()
        yield box
        if failed():
            print(box.diagnostics())
    finally:
        box.shutdown()


@pytest.fixture
def grafana_fixtures():
    return FIXTURES
