"""Boots a throwaway copy of the cached tree with a real systemd as PID 1.

The copy is an overlay whose lower layer is the cached tree and whose upper layer is a fresh
directory per boot, so every test starts from the same system and the cache stays untouched.
systemd runs in new PID, mount, UTS, IPC, network and cgroup namespaces: it sees only its own
processes, its own mounts (all of them vanish with its mount namespace), and a network that
holds nothing but loopback. Commands run inside through nsenter into those namespaces, with
the container's root as their root.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

PR_SET_PDEATHSIG = 1
INNER_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

# Runs as PID 1 of the new PID namespace until it becomes systemd: mounts the copy and the
# file systems systemd expects to find, then turns into systemd inside the copy.
_LAUNCH = r"""
set -eu
lower=$1 upper=$2 work=$3 root=$4
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$upper,workdir=$work" "$root"
mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
# Read-only /sys keeps udev and friends from touching the host's devices.
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 "$root/sys/fs/cgroup"
mount -t tmpfs -o mode=755,nosuid,size=16m dev "$root/dev"
d=$root/dev
mknod -m 666 "$d/null" c 1 3
mknod -m 666 "$d/zero" c 1 5
mknod -m 666 "$d/full" c 1 7
mknod -m 666 "$d/random" c 1 8
mknod -m 666 "$d/urandom" c 1 9
mknod -m 666 "$d/tty" c 5 0
mkdir -m 755 "$d/pts" "$d/shm" "$d/mqueue"
chmod 1777 "$d/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$d/pts"
ln -s pts/ptmx "$d/ptmx"
ln -s /proc/self/fd "$d/fd"
ln -s /proc/self/fd/0 "$d/stdin"
ln -s /proc/self/fd/1 "$d/stdout"
ln -s /proc/self/fd/2 "$d/stderr"
touch "$d/console"
mount --bind "$d/null" "$d/console"
mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$root/run"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
hostname tavi-systest
cd "$root"
exec env -i container=other "$(command -v chroot)" "$root" /lib/systemd/systemd
"""


class BootError(RuntimeError):
    pass


def _cgroup_parent():
    """Where the per-boot cgroup goes: the cgroup v2 hierarchy of the host, wherever mounted."""
    for p in (Path("/sys/fs/cgroup/unified"), Path("/sys/fs/cgroup")):
        if (p / "cgroup.procs").exists() and (p / "cgroup.controllers").exists():
            return p
    return None


def _children(pid):
    try:
        text = Path("/proc/%d/task/%d/children" % (pid, pid)).read_text()
    except OSError:
        return []
    return [int(x) for x in text.split()]


def _remove_cgroup_tree(path):
    if not path.exists():
        return
    for sub in sorted((p for p in path.rglob("*") if p.is_dir()), key=lambda p: -len(p.parts)):
        try:
            sub.rmdir()
        except OSError:
            pass
    for _ in range(50):
        try:
            path.rmdir()
            return
        except FileNotFoundError:
            return
        except OSError:
            time.sleep(0.1)


class Container:
    """One booted copy. Use boot(), run(), and always shutdown()."""

    def __init__(self, tree, workdir):
        self.tree = Path(tree)
        self.workdir = Path(workdir)
        self.upper = self.workdir / "upper"
        self.pid = None           # host PID of the container's PID 1 (systemd)
        self._launcher = None
        self._cgroup = None

    # --- files of the copy before it boots --------------------------------------------------
    def prepare(self):
        for d in ("upper", "work", "merged"):
            (self.workdir / d).mkdir(parents=True, exist_ok=True)

    def inner_real_path(self, path):
        """The path with every symbolic link among its directories followed inside the copy
        (Debian's /lib is a link to usr/lib: a real /lib in the upper layer would hide it)."""
        parts = [p for p in str(path).split("/") if p]
        done = []
        hops = 0
        while len(parts) > 1:
            head = parts.pop(0)
            here = "/".join(done + [head])
            link = None
            for layer in (self.upper, self.tree):
                candidate = layer / here
                if candidate.is_symlink():
                    link = os.readlink(candidate)
                    break
                if candidate.exists():
                    break
            if link is None:
                done.append(head)
                continue
            hops += 1
            if hops > 40:
                raise OSError("too many links in " + str(path))
            base = [] if link.startswith("/") else done
            parts = [p for p in link.split("/") if p] + parts
            done = list(base)
            normal = []
            for p in parts:
                if p == "..":
                    if normal:
                        normal.pop()
                    elif done:
                        done.pop()
                elif p != ".":
                    normal.append(p)
            parts = normal
        return "/" + "/".join(done + parts)

    def host_path(self, path):
        """Where a file of the copy goes before boot: its place in the upper layer."""
        return self.upper / self.inner_real_path(path).lstrip("/")

    def lower_path(self, path):
        return self.tree / self.inner_real_path(path).lstrip("/")

    # --- life cycle ---------------------------------------------------------------------------
    def boot(self, timeout=90):
        self.prepare()
        parent = _cgroup_parent()
        if parent is None:
            raise BootError("no cgroup v2 hierarchy on this machine")
        self._cgroup = parent / ("tavi-systest-%d-%s" % (os.getpid(), self.workdir.name))
        self._cgroup.mkdir()
        procs = str(self._cgroup / "cgroup.procs")

        def enter_cgroup():
            # The container must not outlive the test run, even when the run is killed.
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
            with open(procs, "w") as f:
                f.write(str(os.getpid()))

        self.console_log = self.workdir / "launch.log"
        with open(self.console_log, "wb") as log:
            self._launcher = subprocess.Popen(
                ["unshare", "--fork", "--kill-child=SIGKILL", "--pid", "--mount", "--uts", "--ipc", "--net", "--cgroup",
                 "--propagation", "private", "bash", "-c", _LAUNCH, "launch", str(self.tree),
                 str(self.upper), str(self.workdir / "work"), str(self.workdir / "merged")],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                preexec_fn=enter_cgroup, start_new_session=True,
                env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})
        deadline = time.monotonic() + timeout
        while self.pid is None:
            kids = _children(self._launcher.pid)
            if kids:
                self.pid = kids[0]
            elif self._launcher.poll() is not None or time.monotonic() > deadline:
                raise BootError("the container did not start: " + self._launch_output())
            else:
                time.sleep(0.02)
        while True:
            try:
                comm = Path("/proc/%d/comm" % self.pid).read_text().strip()
            except OSError:
                comm = ""
            if comm == "systemd":
                break
            if self._launcher.poll() is not None or time.monotonic() > deadline:
                raise BootError("systemd did not start: " + self._launch_output())
            time.sleep(0.02)
        return self.wait_until_up(deadline)

    def wait_until_up(self, deadline):
        """Waits for systemd to finish booting; returns its state ("running" or "degraded")."""
        state = ""
        while time.monotonic() < deadline:
            if self._launcher.poll() is not None:
                raise BootError("systemd ended while booting: " + self._launch_output())
            r = self.run("systemctl is-system-running", check=False, timeout=10)
            state = r.stdout.strip()
            if state in ("running", "degraded"):
                return state
            time.sleep(0.2)
        raise BootError("systemd did not finish booting (state %r)\n%s" % (
            state, self.run("systemctl list-jobs --no-pager", check=False).stdout))

    def _launch_output(self):
        try:
            return self.console_log.read_text(errors="replace")[-4000:] or "(no output)"
        except OSError:
            return "(no output)"

    def shutdown(self):
        if self.pid is not None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self._launcher is not None:
            try:
                self._launcher.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(self._launcher.pid, signal.SIGKILL)
                self._launcher.wait(timeout=30)
        if self._cgroup is not None:
            _remove_cgroup_tree(self._cgroup)
        shutil.rmtree(self.workdir, ignore_errors=True)
        self.pid = None

    # --- inside the running system ----------------------------------------------------------
    def command(self, argv, env=None):
        inner = {"PATH": INNER_PATH, "HOME": "/root", "TERM": "dumb"}
        inner.update(env or {})
        envs = ["%s=%s" % kv for kv in inner.items() if kv[1] is not None]
        return ["nsenter", "-t", str(self.pid), "-a", "-r", "-w", "env", "-i"] + envs + list(argv)

    def run(self, script, check=True, timeout=120, env=None, argv=None, input=None):
        """Runs a bash script (or argv) inside the system as root; returns CompletedProcess."""
        cmd = self.command(argv if argv is not None else ["bash", "-c", script], env)
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, input=input)
        if check and r.returncode != 0:
            raise AssertionError("inside the system, %r exited %d\nstdout:\n%s\nstderr:\n%s" % (
                script if argv is None else argv, r.returncode, r.stdout, r.stderr))
        return r

    def read(self, path):
        return self.run("", argv=["cat", "--", path]).stdout

    def exists(self, path):
        return self.run("", argv=["test", "-e", path], check=False).returncode == 0

    def write(self, path, text, mode=0o644):
        self.run("", argv=["bash", "-c", 'cat > "$1" && chmod %o "$1"' % mode, "write", path],
                 input=text)

    # --- systemd's view ---------------------------------------------------------------------
    def systemctl(self, *args):
        return self.run("", argv=["systemctl", "--no-pager"] + list(args), check=False)

    def is_active(self, unit):
        return self.systemctl("is-active", unit).stdout.strip()

    def is_enabled(self, unit):
        return self.systemctl("is-enabled", unit).stdout.strip()

    def show(self, unit, prop):
        return self.systemctl("show", "-P", prop, unit).stdout.strip()

    def journal(self, unit=None):
        args = ["journalctl", "--no-pager", "-o", "short-monotonic"] + (["-u", unit] if unit else [])
        return self.run("", argv=args, check=False).stdout

    def diagnostics(self):
        """What a reader needs when a test failed: failed units and the end of the journal."""
        failed = self.systemctl("list-units", "--failed", "--all").stdout
        tail = self.run("journalctl --no-pager -o short-monotonic | tail -n 80", check=False).stdout
        return "failed units:\n%s\njournal (last lines):\n%s" % (failed, tail)


def wait_for(what, probe, timeout, interval=0.5):
    """Polls probe() until it returns something true; fails with the last value after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up after %ss waiting for %s (last: %r)" % (timeout, what, value))
        time.sleep(interval)
