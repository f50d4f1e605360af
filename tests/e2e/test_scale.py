"""The discovery file, shards and a central store, end to end with Debian's real Prometheus and
victoria-metrics: the program's files as the server reads them, its confirmations against the
server's own metrics, and three shards that cover a network between them (tests/e2e/scalelab.py).
"""
import collections
import concurrent.futures
import grp
import os
import shutil

import pytest

import world
from sandbox import Sandbox
from scalelab import STORE_WRITE, Lab, Server, wait_for

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("nmap", "curl", "promtool", "prometheus", "prometheus-node-exporter",
                                      "victoria-metrics")),
    reason="needs nmap, curl, prometheus, prometheus-node-exporter and victoria-metrics (scripts/setup.sh)")

CONF = "/etc/prometheus/prometheus.yml"
TARGETS = world.TARGETS
SECRET = "/etc/prometheus/tavi-monitoring.remote-write.secret"


@pytest.fixture(scope="module")
def lab():
    if os.geteuid() != 0:
        pytest.skip("the test network needs root")
    with_lab = Lab(300).up()
    yield with_lab
    with_lab.down()


@pytest.fixture
def sandboxes(lab):
    made = []

    def make():
        made.append(Sandbox())
        return made[-1]
    yield make
    lab.stop_servers()
    for sb in made:
        sb.cleanup()


def configure(sb, server, target, *args):
    return sb.run("-ll", "debug", "-wait", "30s", "-c", "p", "-n", target, *args, netns=server.ns)


def active_jobs(server):
    """instance -> job of the server's active targets of the tool's job."""
    return {t["labels"]["instance"]: t["labels"]["job"] for t in server.targets("active")["activeTargets"]
            if t["scrapePool"] == "tavi-nodes"}


def test_the_discovery_file_on_a_real_server(lab, sandboxes):
    sb = sandboxes()
    server = Server(lab, sb, "one")
    # All hosts but the last two /24's last one: the first run adds the tool's job by a reload.
    first = configure(sb, server, lab.scan_target.replace("0-149", "0-148"))
    assert first.returncode == 0, first.stdout + first.stderr
    assert sb.systemctl_actions() == ["reload prometheus"]
    expected = {a: "node_" + a.rsplit(".", 1)[1] if a.startswith("10.216.1.") else "node_" + a.replace(".", "_")
                for a in lab.addresses if not a.endswith(".149")}
    # Each host under its job as the static jobs named it, on the discovery manager's tick.
    wait_for("the hosts of the file", lambda: len(active_jobs(server)) == len(expected))
    assert active_jobs(server) == {a + ":9100": job for a, job in expected.items()}

    # Two hosts more: the file alone changes; the server reads it without a reload, as its
    # own metrics confirm.
    sb.clear_calls()
    second = configure(sb, server, lab.scan_target)
    assert second.returncode == 0, second.stdout + second.stderr
    assert sb.systemctl_actions() == [] and "hosts found: 300, added: 2, already present: 298" in second.plain
    assert "Failed to" not in server.log() and "Error reading file" not in server.log()
    wait_for("the new hosts", lambda: {"10.216.1.149:9100", "10.216.2.149:9100"} <= set(active_jobs(server)))

    # A second run with nothing new changes nothing.
    files = (sb.read(CONF), sb.read(TARGETS))
    sb.clear_calls()
    third = configure(sb, server, lab.scan_target)
    assert third.returncode == 0, third.stdout + third.stderr
    assert (sb.read(CONF), sb.read(TARGETS)) == files and sb.systemctl_actions() == []
    assert "added: 0, already present: 300" in third.plain


def test_three_shards_and_a_store_scrape_each_host_once(lab, sandboxes):
    servers = []
    for k in (1, 2, 3):
        sb = sandboxes()
        servers.append((sb, Server(lab, sb, f"shard{k}")))
    # Side by side, as the administrators of three servers would run them.
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        runs = list(pool.map(lambda k: configure(*servers[k - 1], lab.scan_target, "-shard", f"{k}/3",
                                                 "-remote-write", STORE_WRITE), (1, 2, 3)))
    for r in runs:
        assert r.returncode == 0, r.stdout + r.stderr
        # The same file everywhere; each server keeps its share, its samples confirmed on the store.
        assert "hosts found: 300, added: 300" in r.plain
    files = {sb.read(TARGETS) for sb, _ in servers}
    assert len(files) == 1

    scraped = collections.Counter()
    for k, (sb, server) in enumerate(servers, 1):
        wait_for(f"shard {k}'s share", lambda: len(server.targets()["droppedTargets"]) + len(active_jobs(server)) == 300)
        scraped.update(active_jobs(server).keys())
        # What another shard scrapes is dropped here, with the shard it belongs to.
        hashes = {t["discoveredLabels"]["__tmp_hash"] for t in server.targets()["droppedTargets"]}
        assert hashes == {str(i) for i in range(3)} - {str(k - 1)}
    assert len(scraped) == 300 and set(scraped.values()) == {1}

    # On the store: every host once, under its job, with the shard that scraped it.
    def per_instance():
        rows = lab.query_store('count by (instance) (up{job=~"node_.*"})')
        return rows if rows and len(rows) == 300 else None
    rows = wait_for("300 hosts on the store", per_instance, timeout=90, every=1)
    assert {r["value"][1] for r in rows} == {"1"}
    shards = lab.query_store('count by (tavi_shard) (up{job=~"node_.*"})')
    assert sorted(r["metric"]["tavi_shard"] for r in shards) == ["1", "2", "3"]
    assert sum(int(r["value"][1]) for r in shards) == 300

    # A later run without the options keeps the shard and the store.
    sb, server = servers[0]
    before = sb.read(CONF)
    sb.clear_calls()
    again = configure(sb, server, lab.scan_target)
    assert again.returncode == 0, again.stdout + again.stderr
    assert sb.read(CONF) == before and sb.systemctl_actions() == []


def test_a_store_that_refuses_the_password_is_rolled_back_by_a_reload(lab, sandboxes):
    # A store that answers 401 takes every batch and fails every sample: its highest sent moves
    # as a good store's does, and only the queue's failed samples tell the two apart.
    url = lab.add_store(8429, "-httpAuth.username=tavi", "-httpAuth.password=s3cret")
    sb = sandboxes()
    server = Server(lab, sb, "auth")
    before = sb.read(CONF)
    password = "/etc/default/store-password"
    store = ("-remote-write", url, "-remote-write-user", "tavi", "-remote-write-password-file", password)
    sb.write(password, "wrong\n", mode=0o600)
    refused = configure(sb, server, "10.216.1.0-9", *store)
    assert refused.returncode == 21, refused.stdout + refused.stderr
    assert "the central store does not take the samples" in refused.plain and "the store refused" in refused.plain
    # Put back and taken by a second reload, never a restart; the password's copy goes with it.
    assert sb.read(CONF) == before and not sb.exists(SECRET)
    assert sb.systemctl_actions() == ["reload prometheus", "reload prometheus"]
    assert "remote_write" not in server.api("/api/v1/status/config")["yaml"]

    # The right password: the samples are confirmed on their way, the copy is Prometheus's to read.
    sb.write(password, "s3cret\n", mode=0o600)
    sb.clear_calls()
    taken = configure(sb, server, "10.216.1.0-9", *store)
    assert taken.returncode == 0, taken.stdout + taken.stderr
    assert sb.systemctl_actions() == ["reload prometheus"] and "s3cret" not in sb.read(CONF)
    st = os.stat(sb.path(SECRET))
    assert (oct(st.st_mode & 0o777), grp.getgrgid(st.st_gid).gr_name) == ("0o640", "prometheus")
