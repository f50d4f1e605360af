"""A minimal Debian 12 tree with systemd and the monitoring packages, built once per machine.

The tree is built with debootstrap from the mirror this machine's apt already uses, then
completed with the tree's own apt-get. The booted tree has no network, so the packages that
installing the tool's .deb pulls in are kept in a local repository inside the tree, its only
apt source. It is cached under CACHE_DIR, keyed by a hash of everything that decides its
content, so only the first run on a machine pays for it.
Users of a tree hold a shared lock on it; the builder holds an exclusive one.
"""
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
from pathlib import Path

CACHE_DIR = Path(os.environ.get("TAVI_SYSTEST_CACHE", "/var/cache/tavi-systest"))
SUITE = "bookworm"

# Bump when the way the tree is made changes in a way the package list does not show.
RECIPE = "5"

BASE_PACKAGES = ("systemd", "systemd-sysv", "dbus")
# procps gives /bin/kill, with which Debian's Prometheus unit reloads; a real system has it.
EXTRA_PACKAGES = ("prometheus", "prometheus-alertmanager", "prometheus-node-exporter", "nmap", "curl", "jq", "xz-utils", "procps")
# The local repository, as the tree sees it.
LOCAL_REPO = "/var/lib/tavi-systest/repo"


class TreeBuildError(RuntimeError):
    pass


def _sources_entries(text):
    """(uri, suites, components) triples from one apt sources file, one-line or deb822 form."""
    entries = []
    if any(re.match(r"^\s*(Types|URIs)\s*:", line) for line in text.splitlines()):
        for stanza in re.split(r"\n\s*\n", text):
            fields = {}
            for line in stanza.splitlines():
                if line.lstrip().startswith("#"):
                    continue
                m = re.match(r"^([A-Za-z-]+)\s*:\s*(.*)$", line)
                if m:
                    fields[m.group(1).lower()] = m.group(2).split()
            if "deb" not in fields.get("types", []) or fields.get("enabled", ["yes"])[0] == "no":
                continue
            for uri in fields.get("uris", []):
                entries.append((uri, fields.get("suites", []), fields.get("components", [])))
    else:
        for line in text.splitlines():
            line = re.sub(r"\[[^\]]*\]", " ", line.split("#", 1)[0]).split()
            if len(line) >= 3 and line[0] == "deb":
                entries.append((line[1], [line[2]], line[3:]))
    return entries


def host_debian_sources(etc=Path("/etc/apt")):
    """The (uri, suite) pairs of this machine's apt sources for Debian 12 with component main."""
    files = [etc / "sources.list"] + sorted((etc / "sources.list.d").glob("*.list")) + sorted(
        (etc / "sources.list.d").glob("*.sources"))
    pairs = []
    for f in files:
        if not f.is_file():
            continue
        for uri, suites, comps in _sources_entries(f.read_text(errors="replace")):
            for suite in suites:
                if (suite == SUITE or suite.startswith(SUITE + "-")) and "main" in comps:
                    if (uri, suite) not in pairs:
                        pairs.append((uri, suite))
    return pairs


def host_mirror(etc=Path("/etc/apt")):
    """The mirror that serves the release itself (not the security or updates suites)."""
    for uri, suite in host_debian_sources(etc):
        if suite == SUITE:
            return uri
    raise TreeBuildError("no apt source for Debian %s main in /etc/apt: cannot tell which "
                         "mirror to build the test system from" % SUITE)


def relations(deb):
    """The packages the .deb depends on or recommends (the first of each set of alternatives)."""
    names = set()
    for name in ("Depends", "Recommends"):
        text = subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True, text=True,
                              check=True).stdout
        for part in text.split(","):
            first = part.split("|")[0].strip()
            if first:
                names.add(re.split(r"[\s(:]", first, 1)[0])
    return sorted(names)


def tree_key(packages, repo_for):
    text = "\n".join([RECIPE, SUITE, ",".join(BASE_PACKAGES)] + list(packages) + ["repo:"] + list(repo_for))
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def _run(cmd, log, **kw):
    log.write(("$ " + " ".join(cmd) + "\n").encode())
    log.flush()
    r = subprocess.run(cmd, stdout=log, stderr=subprocess.STDOUT, **kw)
    if r.returncode != 0:
        raise TreeBuildError("%s failed with status %d (log: %s)" % (cmd[0], r.returncode, log.name))


# Runs apt-get inside the tree with /proc and /dev of its own, in a private mount namespace
# so nothing is left mounted on the host. Downloads use the host's network, as debootstrap does.
# Installs the packages; then fetches, without installing, what `apt-get install` of the tool's
# .deb adds to the tree (recommended packages too, as apt-get install does by default), and
# makes that the tree's one apt source.
_CHROOT_APT = r"""
set -eu
root=$1 repo=$2 deb=$3; shift 3
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
chroot "$root" apt-get update
chroot "$root" apt-get install -y --no-install-recommends "$@"
chroot "$root" apt-get clean
cp "$deb" "$root/tmp/"
chroot "$root" apt-get install -y --download-only "/tmp/${deb##*/}"
mkdir -p "$root$repo"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec mv -t "$root$repo" {} +
(cd "$root$repo" && dpkg-scanpackages --multiversion . /dev/null > Packages)
echo "deb [trusted=yes] file:$repo ./" > "$root/etc/apt/sources.list"
chroot "$root" apt-get update
ls "$root$repo"
"""


def _build(dest, packages, deb, log):
    mirror = host_mirror()
    _run(["debootstrap", "--variant=minbase", "--include=" + ",".join(BASE_PACKAGES),
          SUITE, str(dest), mirror], log)
    lines = ["deb %s %s main" % pair for pair in host_debian_sources()]
    (dest / "etc/apt/sources.list").write_text("\n".join(lines) + "\n")
    shutil.copy("/etc/resolv.conf", dest / "etc/resolv.conf")
    # Packages must not try to start services while the tree is not booted.
    policy = dest / "usr/sbin/policy-rc.d"
    policy.write_text("#!/bin/sh\nexit 101\n")
    policy.chmod(0o755)
    try:
        _run(["unshare", "--mount", "--propagation", "private", "bash", "-c", _CHROOT_APT,
              "chroot-apt", str(dest), LOCAL_REPO, str(deb)] + list(packages), log)
    finally:
        policy.unlink()
    (dest / "etc/resolv.conf").write_text("")
    for p in (dest / "var/lib/apt/lists").glob("*_dists_*"):
        p.unlink()


class Tree:
    """A cached tree in use: holds a shared lock until released."""

    def __init__(self, path, lock_fd):
        self.path = path
        self._lock_fd = lock_fd

    def release(self):
        if self._lock_fd is not None:
            os.close(self._lock_fd)
            self._lock_fd = None


def _prune_old_trees(keep):
    """Removes trees of other keys that nobody is using."""
    for lock in CACHE_DIR.glob("rootfs-*.lock"):
        name = lock.name[:-len(".lock")]
        if name == keep:
            continue
        fd = os.open(lock, os.O_RDWR)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            continue
        try:
            shutil.rmtree(CACHE_DIR / name, ignore_errors=True)
            lock.unlink()
        finally:
            os.close(fd)


def _locked(lock_path):
    """An fd holding a shared lock on lock_path; retries when a pruner removed the file meanwhile."""
    while True:
        fd = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o644)
        fcntl.flock(fd, fcntl.LOCK_SH)
        try:
            if os.stat(lock_path).st_ino == os.fstat(fd).st_ino:
                return fd
        except FileNotFoundError:
            pass
        os.close(fd)


def _unmount_below(path):
    """Lazily unmounts whatever a killed build left mounted below path (debootstrap mounts
    proc and sys in the tree), deepest first, so that the tree can be removed."""
    prefix = os.path.realpath(path) + "/"
    with open("/proc/self/mountinfo") as info:
        points = [line.split()[4] for line in info]
    for point in sorted((p for p in points if p.startswith(prefix)), key=len, reverse=True):
        subprocess.run(["umount", "-l", point], check=False, capture_output=True)


def _remove_tree(path):
    if path.exists():
        _unmount_below(path)
        shutil.rmtree(path, ignore_errors=True)


def obtain(deb, log_to=None):
    """The cached tree for this package's needs, built first when missing. Returns a Tree.
    The tree's key holds the names the package depends on and recommends: a later build of the
    package with the same relations finds the same repository sufficient."""
    packages = sorted(EXTRA_PACKAGES)
    repo_for = relations(deb)
    key = "rootfs-" + tree_key(packages, repo_for)
    CACHE_DIR.mkdir(parents=True, exist_ok=True)
    path = CACHE_DIR / key
    done = path / ".tavi-systest-complete"
    fd = _locked(CACHE_DIR / (key + ".lock"))
    try:
        if not done.exists():
            fcntl.flock(fd, fcntl.LOCK_EX)
            if not done.exists():
                _remove_tree(path)
                tmp = CACHE_DIR / (key + ".building")
                _remove_tree(tmp)
                tmp.mkdir()
                log_path = Path(log_to or (CACHE_DIR / (key + ".log")))
                with open(log_path, "wb") as log:
                    _build(tmp, packages, deb, log)
                (tmp / ".tavi-systest-complete").write_text("\n".join(packages) + "\n")
                tmp.rename(path)
            fcntl.flock(fd, fcntl.LOCK_SH)
        _prune_old_trees(key)
    except BaseException:
        os.close(fd)
        raise
    return Tree(path, fd)
