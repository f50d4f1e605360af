"""Runs the built binary as root in a throwaway world.

Every system path the program reads or writes is replaced, inside a private mount
namespace, by a directory of the sandbox; the network namespace holds only loopback
unless a test hands in a namespace of its own. systemctl is a recording stand-in.
The real host is never changed.
"""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

# Fresh empty directories mounted over these paths.
FRESH_DIRS = [
    "/lib/systemd/system",
    "/etc/systemd/system",
    "/etc/default",
    "/etc/prometheus",
    "/etc/grafana",
    "/usr/share/grafana",
    "/usr/share/locale",
    "/usr/share/desktop-base",
    "/var/backups",
    "/var/cache",
    "/tmp",
]
# Every top-level directory the program can be pointed at (an environment file may name a data
# directory anywhere) lies below a throwaway overlay: writes land in the sandbox, the host's files show
# through. Whatever else the root holds is mounted read-only, so a write outside these fails.
SCRATCH_DIRS = ["/etc", "/usr", "/var", "/root", "/home", "/srv", "/opt", "/run", "/mnt", "/media"]
# Overlays whose writes land in the sandbox: the program creates and removes entries here.
OVERLAY_DIRS = ["/var/lib", "/etc/alternatives"]
# Single files replaced by sandbox copies.
FILES = ["/etc/passwd", "/etc/group", "/etc/resolv.conf"]

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def strip_ansi(text):
    return ANSI.sub("", text)


def source_dir():
    return Path(os.environ.get("TAVI_SOURCE", Path(__file__).resolve().parents[2]))


def fixtures_dir():
    """The real-world inputs the project keeps for its tests."""
    return source_dir() / "tests" / "fixtures"


def binary():
    path = os.environ.get("TAVI_BIN")
    if not path:
        raise RuntimeError("TAVI_BIN is not set: run the suites through ctest")
    return Path(path)


@dataclass
class Result:
    returncode: int
    stdout: str
    stderr: str

    @property
    def plain(self):
        """Standard output without colour sequences."""
        return strip_ansi(self.stdout)


class Sandbox:
    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="tavi-e2e-", dir="/var/tmp"))
        # The overlay over /var cannot keep its layers below /var itself; the host's /tmp is out of
        # the program's sight (the sandbox mounts its own).
        self.var_scratch = Path(tempfile.mkdtemp(prefix="tavi-e2e-var-", dir="/tmp"))
        (self.root / "bin").mkdir()
        self.state = self.root / "systemctl"
        for sub in ("enabled", "active", "fail", "state", "reloadable", "loaded", "dies", "died", "real", "pid", "log",
                    "hooks"):
            (self.state / sub).mkdir(parents=True)
        (self.state / "calls").touch()
        for d in FRESH_DIRS:
            self._fresh(d).mkdir(parents=True)
        for d in OVERLAY_DIRS:
            for part in ("up", "wk"):
                (self.root / "overlay" / d.strip("/") / part).mkdir(parents=True)
        self._files()
        self._systemctl()

    # ---- host-side view of sandboxed paths -------------------------------------------------
    def _fresh(self, d):
        return self.root / "fs" / d.strip("/")

    def path(self, sys_path):
        """Host-side path of the file the program sees at sys_path."""
        p = "/" + str(sys_path).strip("/")
        for d in FRESH_DIRS + OVERLAY_DIRS:
            if p == d or p.startswith(d + "/"):
                rest = p[len(d):].lstrip("/")
                base = self._fresh(d) if d in FRESH_DIRS else self.root / "overlay" / d.strip("/") / "up"
                return base / rest if rest else base
        if p in FILES:
            return self.root / "files" / p.strip("/").replace("/", "_")
        raise ValueError(f"{p} is not a sandboxed path")

    def _scratch(self, d):
        return self.var_scratch if d == "/var" else self.root / "scratch" / d.strip("/")

    def writable_roots(self):
        """(system path, host-side directory or file, over the host's own files?) for every place
        where the program's writes land, /tmp aside. Later entries lie over earlier ones. An overlay's
        upper directory holds only what was written through it; the rest is the host's, unchanged."""
        roots = [(d, self._scratch(d) / "up", True) for d in SCRATCH_DIRS]
        roots += [(d, self.root / "overlay" / d.strip("/") / "up", True) for d in OVERLAY_DIRS]
        roots += [(d, self._fresh(d), False) for d in FRESH_DIRS if d != "/tmp"]
        roots += [(f, self.path(f), False) for f in FILES]
        return roots

    def write(self, sys_path, text, mode=0o644):
        p = self.path(sys_path)
        p.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            p.write_bytes(text)
        else:
            p.write_text(text)
        p.chmod(mode)
        return p

    def read(self, sys_path):
        return self.path(sys_path).read_text()

    def exists(self, sys_path):
        return os.path.lexists(self.path(sys_path))

    def mkdir(self, sys_path, mode=0o755):
        p = self.path(sys_path)
        p.mkdir(parents=True, exist_ok=True)
        p.chmod(mode)
        return p

    def symlink(self, sys_path, target):
        p = self.path(sys_path)
        p.parent.mkdir(parents=True, exist_ok=True)
        p.symlink_to(target)
        return p

    # ---- systemctl stand-in ----------------------------------------------------------------
    def _systemctl(self):
        s = shlex.quote(str(self.state))
        self.stub("systemctl", f"""#!/bin/bash
S={s}
""" + r"""# What systemd loads for a unit (UNIT.service where the name has no suffix): its file from the
# first unit directory that has one, and the drop-ins of all of them by name (the first
# directory's file of a name wins); ExecStart= and EnvironmentFile= lines add to their lists, an
# empty one clears it. A link to /dev/null in /etc/systemd/system masks the unit. Kept from the
# last daemon-reload on, as systemd does.
loaded() {
  local u=$1 d f n frag= files=() names=() file=$1
  declare -A by
  [[ $u == *.* ]] || file=$u.service
  if [ ! -e "$S/loaded/$u" ]; then
    for d in /etc/systemd/system /run/systemd/system /lib/systemd/system; do
      [ -z "$frag" ] && [ -f "$d/$file" ] && frag=$d/$file
      for f in "$d/$file.d"/*.conf; do
        n=${f##*/}
        [ -f "$f" ] && [ -z "${by[$n]}" ] && by[$n]=$f
      done
    done
    {
      if [ "$(readlink "/etc/systemd/system/$file")" = /dev/null ]; then
        echo "LoadState=masked"
        echo "FragmentPath=/etc/systemd/system/$file"
        echo "DropInPaths="
      elif [ -n "$frag" ]; then
        echo "LoadState=loaded"
        echo "FragmentPath=$frag"
        files=("$frag")
        while IFS= read -r n; do [ -n "$n" ] && files+=("${by[$n]}"); done < <(printf '%s\n' "${!by[@]}" | sort)
        echo "DropInPaths=${files[*]:1}"
        local cmds=() envs=()
        while IFS= read -r line; do
          case $line in
            EnvironmentFile=) envs=() ;;
            EnvironmentFile=-*) envs+=("${line#EnvironmentFile=-} (ignore_errors=yes)") ;;
            EnvironmentFile=*) envs+=("${line#EnvironmentFile=} (ignore_errors=no)") ;;
            ExecStart=*)
              read -r -a words <<<"${line#ExecStart=}"
              if [ ${#words[@]} -eq 0 ]; then cmds=(); else cmds+=("${words[*]}"); fi ;;
          esac
        done < <(cat "${files[@]}" | grep -E '^(ExecStart|EnvironmentFile)=')
        for line in "${envs[@]}"; do echo "EnvironmentFiles=$line"; done
        for line in "${cmds[@]}"; do
          read -r -a words <<<"$line"
          echo "ExecStart={ path=${words[0]} ; argv[]=$line ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }"
        done
      else
        echo "LoadState=not-found"
        echo "FragmentPath="
        echo "DropInPaths="
      fi
    } >"$S/loaded/$u"
  fi
  grep "^$2=" "$S/loaded/$u"
}
masked() { local file=$1; [[ $file == *.* ]] || file=$file.service; [ "$(readlink "/etc/systemd/system/$file")" = /dev/null ]; }
# A unit that runs for real: its loaded start line, with its environment files read as the shell
# reads them (the suites' files use forms that systemd and the shell read alike), in the
# background; its output in log/UNIT.
real() { [ -e "$S/real/$1" ]; }
running() { [ -s "$S/pid/$1" ] && kill -0 "$(cat "$S/pid/$1")" 2>/dev/null; }
halt() {
  if running "$1"; then kill "$(cat "$S/pid/$1")" 2>/dev/null; fi
  for _ in $(seq 50); do running "$1" || break; sleep 0.1; done
  rm -f "$S/pid/$1"
}
launch() {
  local u=$1 line f
  halt "$u"
  line=$(loaded "$u" ExecStart | head -n 1 | sed 's/.* argv\[\]=\(.*\) ; ignore_errors=.*/\1/')
  (
    set -a
    while IFS= read -r f; do f=${f#EnvironmentFiles=}; f=${f% (ignore_errors=*}; [ -f "$f" ] && . "$f"; done \
      < <(loaded "$u" EnvironmentFiles)
    set +a
    eval "exec $line"
  ) >>"$S/log/$u" 2>&1 </dev/null &
  echo $! >"$S/pid/$u"
}
case $1 in
  # Not systemctl's own: the sandbox starts the real units that are to run before a command, and
  # stops every one after it.
  __boot) for f in "$S/real"/*; do u=${f##*/}; [ -e "$S/active/$u" ] && launch "$u"; done; exit 0 ;;
  __halt) for f in "$S/real"/*; do u=${f##*/}; running "$u" || rm -f "$S/active/$u"; halt "$u"; done; exit 0 ;;
esac
""" + f"""echo "$*" >>"$S/calls"
verb=$1 unit=$2
[ "$verb" = show ] && unit=$4
[ -e "$S/fail/$verb $unit" ] && exit 1
case $verb in is-enabled|enable|start|restart|reload)
  if [ -n "$unit" ] && masked "$unit"; then
    [ "$verb" = is-enabled ] && echo masked || echo "Failed to $verb $unit: Unit $unit is masked." >&2
    exit 1
  fi ;;
esac
[ -x "$S/hooks/$verb $unit" ] && "$S/hooks/$verb $unit"
if [ -e "$S/dies/$verb $unit" ]; then
  rm -f "$S/dies/$verb $unit" "$S/active/$unit"; touch "$S/died/$unit"; exit 0
fi
case $verb in
  daemon-reload) rm -f "$S/loaded/"* ;;
  is-enabled) [ -e "$S/enabled/$unit" ] ;;
  is-active) if real "$unit"; then running "$unit"; else [ -e "$S/active/$unit" ]; fi ;;
  enable) touch "$S/enabled/$unit" ;;
  disable) rm -f "$S/enabled/$unit" ;;
  start|restart)
    rm -f "$S/died/$unit"; touch "$S/active/$unit"
    if real "$unit" && {{ [ "$verb" = restart ] || ! running "$unit"; }}; then launch "$unit"; fi ;;
  reload) touch "$S/active/$unit"; if real "$unit" && running "$unit"; then kill -HUP "$(cat "$S/pid/$unit")"; fi ;;
  stop) rm -f "$S/active/$unit"; if real "$unit"; then halt "$unit"; fi ;;
  reset-failed) rm -f "$S/died/$unit" ;;
  show)
    for p in ${{3//,/ }}; do
      case $p in LoadState|FragmentPath|DropInPaths|EnvironmentFiles|ExecStart) loaded "$unit" "$p" ;; esac
    done
    case $3 in *ActiveState*|*SubState*|*Result*|*NRestarts*|*CanReload*) ;; *) exit 0 ;; esac
    if real "$unit" && [ -e "$S/active/$unit" ]; then
      if running "$unit"; then printf 'ActiveState=active\\nSubState=running\\nResult=success\\nNRestarts=0\\n'
      else printf 'ActiveState=failed\\nSubState=failed\\nResult=exit-code\\nNRestarts=0\\n'; fi
    elif [ -e "$S/died/$unit" ]; then printf 'ActiveState=failed\\nSubState=failed\\nResult=signal\\nNRestarts=0\\n'
    elif [ -e "$S/state/$unit" ]; then cat "$S/state/$unit"
    elif [ -e "$S/active/$unit" ]; then printf 'ActiveState=active\\nSubState=running\\nResult=success\\nNRestarts=0\\n'
    else printf 'ActiveState=inactive\\nSubState=dead\\nResult=success\\nNRestarts=0\\n'; fi
    if [ -e "$S/reloadable/$unit" ]; then echo CanReload=yes; else echo CanReload=no; fi ;;
  *) echo "systemctl stand-in: unknown verb $verb" >&2; exit 1 ;;
esac
""")


    def set_unit(self, unit, enabled=False, active=False):
        for sub, on in (("enabled", enabled), ("active", active)):
            f = self.state / sub / unit
            if on:
                f.touch()
            elif f.exists():
                f.unlink()

    def unit_state(self, unit):
        return ((self.state / "enabled" / unit).exists(), (self.state / "active" / unit).exists())

    def set_state(self, unit, active_state, sub_state="failed", result="exit-code", restarts=0):
        """What systemctl show reports for unit from now on, whatever was started."""
        (self.state / "state" / unit).write_text(
            f"ActiveState={active_state}\nSubState={sub_state}\nResult={result}\nNRestarts={restarts}\n")

    def run_for_real(self, unit):
        """From now on unit runs for real while a command runs in the sandbox: started and
        restarted from its loaded start line (ARGS from its environment files as the shell reads
        them), stopped, sent SIGHUP on reload; active while its process lives. A unit left
        active is started again before each command, as at boot, and every one is stopped after
        it."""
        (self.state / "real" / unit).touch()

    def unit_log(self, unit):
        """What the real unit's process wrote."""
        p = self.state / "log" / unit
        return p.read_text() if p.exists() else ""

    def reloadable(self, unit):
        (self.state / "reloadable" / unit).touch()

    def die_on(self, verb, unit):
        """The next systemctl VERB UNIT succeeds, but the unit's process dies of it: the unit is
        failed until it is started again."""
        (self.state / "dies" / f"{verb} {unit}").touch()

    def on_systemctl(self, verb, unit, script):
        """systemctl VERB UNIT also runs the shell script, as the real unit's action would (a
        reload that signals a real process of the test's)."""
        hook = self.state / "hooks" / f"{verb} {unit}"
        hook.write_text("#!/bin/sh\n" + script + "\n")
        hook.chmod(0o755)

    def fail_systemctl(self, verb, unit):
        (self.state / "fail" / f"{verb} {unit}").touch()

    def systemctl_calls(self):
        return (self.state / "calls").read_text().splitlines()

    def systemctl_actions(self):
        """The calls that change something: what a -diff run must never make."""
        return [c for c in self.systemctl_calls() if c.split()[0] not in ("is-enabled", "is-active", "show")]

    def clear_calls(self):
        (self.state / "calls").write_text("")

    def carry(self, host_file):
        """A copy of a host file inside the sandbox root, reachable from inside the sandbox."""
        host_file = Path(host_file)
        if self.root in host_file.parents:
            return host_file
        d = self.root / "carried"
        d.mkdir(exist_ok=True)
        target = d / host_file.name
        shutil.copy2(host_file, target)
        return target

    def stub(self, name, script_text):
        """An executable stand-in placed first on PATH."""
        p = self.root / "bin" / name
        p.write_text(script_text)
        p.chmod(0o755)
        return p

    # ---- passwd, group, resolv.conf --------------------------------------------------------
    def _files(self):
        d = self.root / "files"
        d.mkdir()
        passwd = Path("/etc/passwd").read_text()
        group = Path("/etc/group").read_text()
        if not re.search(r"^grafana:", passwd, re.M):
            passwd += "grafana:x:7447:7447:Grafana:/usr/share/grafana:/bin/false\n"
        if not re.search(r"^grafana:", group, re.M):
            group += "grafana:x:7447:\n"
        self.write("/etc/passwd", passwd)
        self.write("/etc/group", group)
        # Nothing answers on loopback port 53: name lookups fail at once.
        self.write("/etc/resolv.conf", "nameserver 127.0.0.1\n")

    # ---- running ---------------------------------------------------------------------------
    def _mount_script(self):
        r = self.root
        lines = ["set -e", "mount --make-rprivate /"]
        # Throwaway overlays let mount points that the host lacks be made. The sandbox itself lies
        # below /var: it is held open across the overlay and mounted back in place.
        lines.append(f"exec 9<{shlex.quote(str(r))}")
        for parent in SCRATCH_DIRS:
            up, wk = self._scratch(parent) / "up", self._scratch(parent) / "wk"
            up.mkdir(parents=True, exist_ok=True)
            wk.mkdir(parents=True, exist_ok=True)
            lines.append(f"mount -t overlay overlay -o lowerdir={parent},upperdir={up},workdir={wk} {parent}")
            if parent == "/var":
                lines.append(f"mount --no-canonicalize --bind /proc/self/fd/9 {shlex.quote(str(r))}")
        lines.append("exec 9<&-")
        for d in OVERLAY_DIRS:
            o = r / "overlay" / d.strip("/")
            lines.append(f"mount -t overlay overlay -o lowerdir={d},upperdir={o}/up,workdir={o}/wk {d}")
        for d in FRESH_DIRS:
            lines.append(f"mkdir -p {d} && mount --bind {self._fresh(d)} {d}")
        for f in FILES:
            lines.append(f"mount --bind {self.path(f)} {f}")
        lines.append("mount -o remount,bind,ro /")
        lines.append("ip link set lo up 2>/dev/null || true")
        lines.append("set +e")
        return "\n".join(lines) + "\n"

    def shell(self, command, netns=None, env=None, lang=None, timeout=600, input=None):
        """Runs a bash command line inside the sandbox; returns Result."""
        script = self.root / "enter.sh"
        # The real units run only while the command does.
        script.write_text(self._mount_script() + 'systemctl __boot\nbash -c "$1"\nrc=$?\nsystemctl __halt\nexit $rc\n')
        if netns:
            cmd = ["ip", "netns", "exec", netns, "unshare", "--mount", "--", "bash", str(script), command]
        else:
            cmd = ["unshare", "--mount", "--net", "--", "bash", str(script), command]
        full_env = {"PATH": f"{self.root / 'bin'}:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                    "HOME": "/root"}
        if lang is not None:
            full_env["LANG"] = lang
        if env:
            full_env.update(env)
        p = subprocess.run(cmd, env=full_env, capture_output=True, text=True, timeout=timeout,
                           input=input if input is not None else "")
        return Result(p.returncode, p.stdout, p.stderr)

    def program_path(self, program=None):
        """The binary as the sandbox runs it: a copy inside the sandbox, since the build tree
        may lie below a path the sandbox mounts over (a clone in /tmp)."""
        d = self.root / "prog"
        d.mkdir(exist_ok=True)
        target = d / (program or binary().name)
        if not target.exists():
            shutil.copy2(binary(), target)
        return target

    def command(self, *args, program=None):
        """The program's command line, quoted, for use inside sb.shell. A run that configures
        or unconfigures is told not to wait for units to settle: the stand-in answers at once."""
        selects = any(str(a).lstrip("-")[:2] in ("c", "u", "c=", "u=") for a in args if str(a).startswith("-"))
        if selects and "-settle" not in args:
            args = ("-settle", "0", *args)
        return " ".join(shlex.quote(str(a)) for a in (self.program_path(program), *args))

    def run(self, *args, lang=None, netns=None, program=None, env=None, timeout=600):
        """Runs the program with args inside the sandbox."""
        return self.shell(self.command(*args, program=program), netns=netns, env=env, lang=lang, timeout=timeout)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(self.var_scratch, ignore_errors=True)
