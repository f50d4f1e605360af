"""What a hostile service user, a careless setting or an earlier run's data can do to a host, end
to end: the grafana user (through setpriv) plants links in the directories it owns, environment
files name system or relative directories, and whatever a run replaces or removes is kept below
/var/backups/tavi-monitoring."""
import json
import os
import re
import shlex
import stat

import pytest

import world
from sandbox import source_dir

DASH = "/var/lib/grafana/dashboards"
AVERAGED = f"{DASH}/AveragedNodesMetrics.json"
PROV = "/etc/grafana/provisioning"
ENV = "/etc/default/grafana-server"
SECRET = "/etc/default/secret"
SECRET_TEXT = "root's own secret\n"
BACKUPS = "/var/backups/tavi-monitoring"
STAMP = r"\.\d{8}T\d{6}Z(?:\.\d+)?"


@pytest.fixture
def host(sb):
    world.grafana(sb)
    sb.write(SECRET, SECRET_TEXT, mode=0o600)
    return sb



def as_grafana(sb, script):
    """A shell script run by the grafana user, as a compromised Grafana would run it."""
    uid, gid = world.grafana_ids(sb)
    return sb.shell(f"setpriv --reuid={uid} --regid={gid} --clear-groups -- bash -ec {shlex.quote(script)}")


def owner_mode(path):
    st = os.lstat(path)
    return st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)


def errors(result):
    return [ln.split("[ ERROR ] - ", 1)[1] for ln in result.plain.splitlines() if "[ ERROR ] - " in ln]


def warns(result):
    return [ln.split("[ WARN ] - ", 1)[1] for ln in result.plain.splitlines() if "[ WARN ] - " in ln]


# ---- links planted by the grafana user --------------------------------------------------------------

def test_links_at_the_files_root_writes_are_replaced_not_followed(host):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    # Grafana owns its data and provisioning directories now; a compromised Grafana points the
    # files the next run writes, and a name the change of owner meets, at root's files.
    planted = as_grafana(sb, f"""
        ln -sf {SECRET} {AVERAGED}
        ln -sf /etc/default/grafana-server {PROV}/datasources/tavi.yaml
        ln -s {SECRET} /var/lib/grafana/chown-me
        ln -s {SECRET} {PROV}/chown-me-too
    """)
    assert planted.returncode == 0, planted.stderr
    env_before = sb.read(ENV)

    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(SECRET) == SECRET_TEXT and owner_mode(sb.path(SECRET)) == (0, 0, 0o600)
    assert sb.read(ENV) == env_before
    for written in (AVERAGED, f"{PROV}/datasources/tavi.yaml"):
        assert stat.S_ISREG(os.lstat(sb.path(written)).st_mode), written
    assert sb.read(AVERAGED) == (source_dir() / "assets" / "AveragedNodesMetrics.json").read_text()
    assert sb.read(f"{PROV}/datasources/tavi.yaml").startswith("\napiVersion: 1\n")
    # chown -R changed the links themselves, never what they name.
    for link in ("/var/lib/grafana/chown-me", f"{PROV}/chown-me-too"):
        assert os.path.islink(sb.path(link)) and os.lstat(sb.path(link)).st_uid == world.grafana_ids(sb)[0]


@pytest.mark.parametrize("swap,code,message", [
    # the directory itself swapped for a link to a directory of root's
    (f"mv {DASH} {DASH}.old && ln -s /etc/default {DASH}", 8, "copying: AveragedNodesMetrics.json"),
    (f"mv {PROV}/datasources {PROV}/ds.old && ln -s /etc/default {PROV}/datasources", 9,
     f"making file: {PROV}/datasources/tavi.yaml"),
])
def test_a_directory_swapped_for_a_link_stops_the_run(host, swap, code, message):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    assert as_grafana(sb, swap).returncode == 0
    before = sorted(os.listdir(sb.path("/etc/default")))

    r = sb.run("-c", "g")
    assert r.returncode == code, r.stdout + r.stderr
    [line] = errors(r)
    assert line.startswith(message + " [ ") and "is a link in a directory that others can write to" in line
    assert sorted(os.listdir(sb.path("/etc/default"))) == before
    assert sb.read(SECRET) == SECRET_TEXT


def test_unconfigure_removes_nothing_through_a_planted_link(host):
    sb = host
    assert sb.run("-c", "g").returncode == 0
    sb.write("/etc/default/tavi.yaml", "root's file of that name\n")
    assert as_grafana(sb, f"ln -s /etc/default {PROV}/evil").returncode == 0
    r = sb.run("-u", "g")
    assert r.returncode == 11, r.stdout + r.stderr
    assert errors(r)[0].startswith("remove file: tavi.yaml [ ")
    assert sb.read("/etc/default/tavi.yaml") == "root's file of that name\n"


# ---- what is handed to grafana -----------------------------------------------------------------

def owner_inside(sb, path):
    """uid and gid of path as the program sees it, also where no sandbox directory lies (/etc)."""
    r = sb.shell(f"stat -c '%u %g' {shlex.quote(path)}")
    assert r.returncode == 0, r.stderr
    return tuple(int(n) for n in r.stdout.split())


def grafana_can_write(sb, directory):
    return as_grafana(sb, f"touch {shlex.quote(directory)}/written-by-grafana").returncode == 0


@pytest.mark.parametrize("setting,handed,refused", [
    # Its own directory beside the others is handed over; its parent, /etc, never is.
    ("/etc/grafana-provisioning", "/etc/grafana-provisioning", None),
    ("/etc", None, "/etc"),
    ("/var/lib/prometheus", None, "/var/lib/prometheus"),
])
def test_system_directories_are_never_handed_to_grafana(host, setting, handed, refused):
    sb = host
    sb.write(ENV, sb.read(ENV) + f"PROVISIONING_CFG_DIR={setting}\n")
    if setting == "/var/lib/prometheus":
        sb.write("/etc/passwd", sb.read("/etc/passwd") +
                 "prometheus-test:x:7448:7448::/var/lib/prometheus:/usr/sbin/nologin\n")
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert owner_inside(sb, "/etc") == (0, 0) and owner_inside(sb, SECRET) == (0, 0)
    assert not grafana_can_write(sb, "/etc") and not grafana_can_write(sb, "/etc/grafana")
    if handed:
        assert owner_inside(sb, handed) == world.grafana_ids(sb)
        assert grafana_can_write(sb, handed)
    if refused:
        assert f"owner not changed, a system or home directory: {refused}" in warns(r)
        assert not grafana_can_write(sb, refused)


NOT_GRAFANAS = "owner not changed, the directory is neither Grafana's nor empty"
SYSTEM_OR_HOME = "owner not changed, a system or home directory"


@pytest.mark.parametrize("key,setting,why", [
    ("PROVISIONING_CFG_DIR", "/etc/ssh", NOT_GRAFANAS),
    ("PROVISIONING_CFG_DIR", "/etc/systemd", NOT_GRAFANAS),
    ("DATA_DIR", "/etc/cron.d", NOT_GRAFANAS),
    ("DATA_DIR", "/var/lib/dpkg", NOT_GRAFANAS),
    ("PROVISIONING_CFG_DIR", "/root/.ssh", SYSTEM_OR_HOME),
    ("DATA_DIR", "/home/alice", SYSTEM_OR_HOME),
    ("DATA_DIR", "/home/alice/grafana", SYSTEM_OR_HOME),  # alice could swap grafana for a link
])
def test_directories_full_of_other_files_are_not_handed_to_grafana(host, key, setting, why):
    sb = host
    sb.write("/etc/passwd", sb.read("/etc/passwd") + "alice:x:7450:7450::/home/alice:/bin/bash\n")
    sb.write(ENV, re.sub(rf"(?m)^{key}=.*\n", "", sb.read(ENV)) + f"{key}={setting}\n")
    q = shlex.quote(setting)
    # /root and /home get throwaway file systems of their own inside the sandbox.
    r = sb.shell(f"mount -t tmpfs tmpfs /root && mount -t tmpfs tmpfs /home && mkdir -p {q} && "
                 f"echo 'ssh-ed25519 AAAA root@admin' >{q}/authorized_keys && "
                 f"{sb.command('-c', 'g')}; echo \"@@@ $?\"; stat -c '%u %g %n' {q} {q}/authorized_keys")
    out, status = r.stdout.rsplit("@@@ ", 1)
    run = type(r)(int(status.split()[0]), out, r.stderr)
    assert run.returncode == 0, r.stdout + r.stderr
    assert f"{why}: {setting}" in warns(run)
    assert status.split("\n")[1:3] == [f"0 0 {setting}", f"0 0 {setting}/authorized_keys"], r.stdout
    # The other directory, Grafana's own, is still handed over.
    other = DASH.rsplit("/", 1)[0] if key == "PROVISIONING_CFG_DIR" else PROV
    assert owner_inside(sb, other) == world.grafana_ids(sb)


@pytest.mark.parametrize("setting", ["/var/lib/tavi-provisioning", "/etc/default/empty-provisioning"])
def test_a_directory_the_run_made_or_found_empty_is_handed_to_grafana(host, setting):
    sb = host
    if setting.startswith("/etc/default"):
        sb.mkdir(setting)
    sb.write(ENV, sb.read(ENV) + f"PROVISIONING_CFG_DIR={setting}\n")
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert owner_inside(sb, setting) == world.grafana_ids(sb)
    assert owner_inside(sb, f"{setting}/datasources/tavi.yaml") == world.grafana_ids(sb)


def test_grafana_ini_stays_roots(host):
    sb = host
    sb.write("/etc/grafana/grafana.ini", "[security]\nadmin_password = secret\n", mode=0o640)
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert owner_mode(sb.path("/etc/grafana/grafana.ini"))[:2] == (0, 0)
    assert not grafana_can_write(sb, "/etc/grafana")
    assert grafana_can_write(sb, PROV)


def test_relative_directories_are_below_grafana_home_not_the_current_directory(host):
    sb = host
    sb.write(ENV, "GRAFANA_HOME=/usr/share/grafana\nDATA_DIR=data\nPROVISIONING_CFG_DIR=conf/provisioning\n")
    sb.write("/etc/default/admin-cwd/conf/notes.txt", "the administrator's\n")
    r = sb.shell("cd /etc/default/admin-cwd && " + sb.command("-c", "g"))
    assert r.returncode == 0, r.stdout + r.stderr
    home = "/usr/share/grafana"
    assert sb.read(f"{home}/conf/provisioning/datasources/tavi.yaml").startswith("\napiVersion: 1\n")
    assert "      path: /usr/share/grafana/data/dashboards\n" in sb.read(
        f"{home}/conf/provisioning/dashboards/tavi.yaml")
    assert sb.exists(f"{home}/data/dashboards/DetailedNodesMetrics.json")
    assert sorted(os.listdir(sb.path("/etc/default/admin-cwd"))) == ["conf"]
    assert sorted(os.listdir(sb.path("/etc/default/admin-cwd/conf"))) == ["notes.txt"]
    assert owner_mode(sb.path("/etc/default/admin-cwd/conf"))[:2] == (0, 0)


# ---- backups -----------------------------------------------------------------------------------

def backups_of(sb, path):
    d = sb.path(BACKUPS + os.path.dirname(path))
    if not d.exists():
        return []
    name = os.path.basename(path)
    return sorted(p.name for p in d.iterdir() if re.fullmatch(re.escape(name) + STAMP, p.name))


def test_what_unconfigure_replaces_or_removes_is_kept(sb):
    world.node_exporter(sb)
    own = ('global:\n  scrape_interval: 30s\n\nremote_write:\n  - url: "https://archive.example/api/v1/write"\n\n'
           'scrape_configs:\n  - job_name: "mine"\n    static_configs:\n      - targets: ["db:9187"]\n')
    world.prometheus(sb, own)
    conf = "/etc/prometheus/prometheus.yml"
    os.chmod(sb.path(conf), 0o640)
    os.chown(sb.path(conf), 0, 7447)
    sb.write("/var/lib/node_exporter/backup-tool.prom", "backup_last_success 1.7e9\n")
    assert sb.run("-c", "n").returncode == 0

    r = sb.run("-u", "np")
    assert r.returncode == 0, r.stdout + r.stderr
    [kept] = backups_of(sb, conf)
    copy = sb.path(f"{BACKUPS}{conf}/../{kept}").resolve()
    assert copy.read_text() == own and owner_mode(copy) == (0, 7447, 0o640)
    [tree] = backups_of(sb, "/var/lib/node_exporter")
    assert (sb.path(f"{BACKUPS}/var/lib") / tree / "backup-tool.prom").read_text() == "backup_last_success 1.7e9\n"
    assert backups_of(sb, "/lib/systemd/system/node-exporter.service")
    assert owner_mode(sb.path(BACKUPS)) == (0, 0, 0o700)
    info = [ln.split("[ INFO ] - ", 1)[1] for ln in r.plain.splitlines() if "[ INFO ] - " in ln]
    assert f"backup: {BACKUPS}{os.path.dirname(conf)}/{kept}" in info
    assert not grafana_can_read(sb, copy)


def grafana_can_read(sb, path):
    return as_grafana(sb, f"cat {shlex.quote(str(path))} >/dev/null").returncode == 0


def test_the_five_newest_backups_of_a_path_stay(sb):
    world.prometheus(sb)
    conf = "/etc/prometheus/prometheus.yml"
    for n in range(7):
        sb.write(conf, world.DEFAULT_PROMETHEUS_YML + f"# edit {n}\n")
        assert sb.run("-u", "p").returncode == 0
    kept = backups_of(sb, conf)
    assert len(kept) == 5
    texts = sorted((sb.path(f"{BACKUPS}/etc/prometheus") / k).read_text() for k in kept)
    assert texts == sorted(world.DEFAULT_PROMETHEUS_YML + f"# edit {n}\n" for n in range(2, 7))


def test_web_files_and_temporaries_are_not_among_the_backups(host):
    """Grafana's web files are kept by their own scheme, below grafana/, never with a time."""
    sb = host
    assert sb.run("-c", "g").returncode == 0
    sb.write(AVERAGED, "{}\n")
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    kept = [str(p.relative_to(sb.path(BACKUPS))) for p in sb.path(BACKUPS).rglob("*")
            if p.is_file() and not p.relative_to(sb.path(BACKUPS)).parts[0] == "grafana"]
    assert [re.sub(STAMP + "$", "", k) for k in kept] == [AVERAGED.lstrip("/")]
    originals = sb.path(f"{BACKUPS}/grafana")
    assert not any(re.search(STAMP + "$", p.name) for p in originals.rglob("*"))
    assert stat.S_IMODE(sb.path(BACKUPS).stat().st_mode) == 0o700
    assert json.loads((sb.path(BACKUPS) / kept[0]).read_text()) == {}


def test_what_grafana_blows_up_is_not_copied_into_the_backups(host):
    """A sparse gigabyte, or thousands of nested directories, planted by the grafana user where
    the next run replaces or removes a file: the run warns instead of copying them, and goes on."""
    sb = host
    assert sb.run("-c", "g").returncode == 0
    dashboard = f"{DASH}/DetailedNodesMetrics.json"
    assert as_grafana(sb, f"truncate -s 1G {dashboard}").returncode == 0
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert f"not backed up, too large for a directory that others can write to: {dashboard}" in warns(r)
    assert backups_of(sb, dashboard) == []
    assert os.path.getsize(sb.path(dashboard)) < 1 << 20

    tavi = f"{PROV}/dashboards/tavi.yaml"
    # Level by level relative to the one above: a shell's cd would take minutes at that depth.
    deep = ("import os\nfd = os.open('.', os.O_RDONLY)\nfor _ in range(3000):\n"
            "    os.mkdir('d', dir_fd=fd)\n    below = os.open('d', os.O_RDONLY, dir_fd=fd)\n"
            "    os.close(fd)\n    fd = below\n")
    planted = as_grafana(sb, f"rm -f {tavi} && mkdir {tavi} && cd {tavi} && python3 -c {shlex.quote(deep)}")
    assert planted.returncode == 0, planted.stderr
    r = sb.run("-u", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert f"not backed up, more than 128 levels deep: {tavi}" in warns(r)
    assert not os.path.lexists(sb.path(tavi))
    assert backups_of(sb, tavi) == []


# ---- the sandbox itself ----------------------------------------------------------------------------

@pytest.mark.parametrize("where", ["/root", "/home", "/srv", "/opt", "/run", "/mnt", "/media", "/var/tmp",
                                   "/var/log", "/usr/local", "/etc"])
def test_writes_anywhere_the_program_may_be_pointed_stay_in_the_sandbox(sb, where):
    # A data directory named by an environment file may lie anywhere: a test pointing it at a home
    # directory or below /srv must not change the host.
    name = f"{where}/tavi-e2e-{os.path.basename(sb.root)}/data"
    r = sb.shell(f"mkdir -p {name} && echo written >{name}/file && cat {name}/file")
    assert (r.returncode, r.stdout) == (0, "written\n"), r.stderr
    assert not os.path.lexists(os.path.dirname(name))
    kept = [top / os.path.relpath(name, sys_root) / "file" for sys_root, top, _ in sb.writable_roots()
            if name.startswith(sys_root + "/")]
    assert any(p.read_text() == "written\n" for p in kept)


def test_a_new_top_level_directory_is_refused_not_made_on_the_host(sb):
    name = f"/tavi-e2e-{os.path.basename(sb.root)}"
    r = sb.shell(f"mkdir {name}")
    assert r.returncode != 0 and "Read-only file system" in r.stderr
    assert not os.path.lexists(name)


# ---- a kept copy of the catalogue dashboard that another user planted ---------------------------

@pytest.mark.parametrize("file_owner,file_mode,dir_owner,dir_mode,why", [
    (65534, 0o666, 0, 0o755, "the file is not root's (owner 65534)"),
    (0, 0o666, 0, 0o755, "the file is writable by others (mode 0666)"),
    (0, 0o644, 65534, 0o755, "the directory is not root's (owner 65534)"),
    (0, 0o644, 0, 0o1777, "the directory is writable by others (mode 1777)"),
])
def test_a_planted_cache_is_not_used(host, file_owner, file_mode, dir_owner, dir_mode, why):
    sb = host
    planted = json.loads((world.fixtures_dir() / "node-exporter-full-1860.json").read_text())
    planted["panels"].append({"id": 990099, "type": "text", "title": "planted", "gridPos": {"x": 0, "y": 90}})
    path = sb.write(world.CACHE, json.dumps(planted), mode=file_mode)
    os.chown(path, file_owner, file_owner)
    os.chown(path.parent, dir_owner, dir_owner)
    path.parent.chmod(dir_mode)
    r = sb.run("-c", "g")
    assert r.returncode == 0, r.stdout + r.stderr
    assert f"cached dashboard not used, downloading it: {world.CACHE} [ {why} ]" in warns(r)
    assert world.downloads(sb) == [world.CATALOGUE_ADDRESS]
    detailed = sb.read(f"{DASH}/DetailedNodesMetrics.json")
    assert "990099" not in detailed and "planted" not in detailed
    if dir_owner or dir_mode & 0o022:
        # No copy is kept where another user could replace it.
        assert "dashboard not cached, the directory is not root's alone: /var/cache/tavi-monitoring" in warns(r)
        assert json.loads(path.read_text()) == planted


# ---- control characters in names that others chose ---------------------------------------------

def test_control_characters_in_a_directory_name_reach_no_terminal(host):
    sb = host
    evil = "/etc/grafana/prov\x1b]0;owned\x07\x1b[2J\u009b"
    shown = "/etc/grafana/prov\\x1b]0;owned\\x07\\x1b[2J\\u009b"
    sb.write(ENV, sb.read(ENV) + f"PROVISIONING_CFG_DIR={evil}\n")
    sb.write(f"{evil}/datasources/tavi.yaml", "old\n")
    r = sb.run("-c", "g", "-diff", "-ll", "debug")
    assert r.returncode == 0, r.stdout + r.stderr
    for text in (r.stdout, r.stderr):
        for raw in ("\x1b]", "\x1b[2J", "\x07", "\u009b"):
            assert raw not in text, text
    assert f"would back up {shown}/datasources/tavi.yaml\n" in r.stdout
    assert f'--- "a{shown}/datasources/tavi.yaml"\n' in r.stdout
