"""Alerts on a booted Debian with the real Prometheus and Alertmanager after -c npg -notify
mailto:: the rule group loads with no rule error, Debian's Alertmanager is named, active and on
the tool's file in place of the package's example, a stopped exporter turns its host-down alert
pending and a host-down alert reaches the mail server as a mail, an alert that fires at once
reaches Alertmanager and the home dashboard's panel query lists it, and -u p takes the tool's part
away and gives the example back."""
import json
import os
import shlex
import subprocess
import tempfile
import time
import urllib.parse
from email import message_from_string
from pathlib import Path

import pytest

from container import wait_for

CONFIG = "/etc/prometheus/prometheus.yml"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
HOME = "/usr/share/grafana/public/dashboards/home.json"
PROMETHEUS = "http://127.0.0.1:9090"
SCAN = ("-n", "127.0.0.2/32")
AM_CONF = "/etc/prometheus/alertmanager.yml"
SMTP_PORT = 2525

# A mail server on the system's loopback, run from this machine (Debian's aiosmtpd) in the
# system's network namespace: each message it takes is a file of the directory it is given.
SINK = r"""
import os, sys, threading, time
from aiosmtpd.controller import Controller
class Keep:
    async def handle_DATA(self, server, session, envelope):
        name = os.path.join(sys.argv[1], "%d.eml" % time.time_ns())
        with open(name + ".part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(name + ".part", name)
        return "250 Message accepted for delivery"
Controller(Keep(), hostname="127.0.0.1", port=int(sys.argv[2])).start()
open(os.path.join(sys.argv[1], "ready"), "w").close()
threading.Event().wait()
"""


@pytest.fixture
def mail_sink(system):
    if not os.path.exists("/usr/lib/python3/dist-packages/aiosmtpd"):
        pytest.skip("needs python3-aiosmtpd (scripts/setup.sh installs it)")
    folder = Path(tempfile.mkdtemp(prefix="tavi-mails-", dir="/var/tmp"))
    sink = subprocess.Popen(["nsenter", "-t", str(system.pid), "-n", "/usr/bin/python3", "-c", SINK, str(folder),
                             str(SMTP_PORT)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        wait_for("the mail server to listen", lambda: (folder / "ready").exists(), timeout=30, interval=0.2)
        yield folder
    finally:
        sink.terminate()
        sink.wait(timeout=10)
        subprocess.run(["rm", "-rf", str(folder)])


def mails(folder):
    return [message_from_string(p.read_text()) for p in sorted(folder.glob("*.eml"))]


def get(system, url):
    r = system.run("curl --silent --max-time 5 " + shlex.quote(url), check=False)
    try:
        return json.loads(r.stdout)
    except ValueError:
        return None


def prometheus_api(system, path, **query):
    answer = get(system, PROMETHEUS + path + ("?" + urllib.parse.urlencode(query) if query else ""))
    return (answer or {}).get("data")


def our_group(system):
    for group in (prometheus_api(system, "/api/v1/rules") or {}).get("groups", []):
        if group["name"] == "tavi-monitoring":
            return group
    return None


def alerts(system, expr):
    return (prometheus_api(system, "/api/v1/query", query=expr) or {}).get("result", [])


def test_rules_load_alertmanager_is_named_and_alerts_are_delivered(system, grafana_fixtures, mail_sink):
    example = system.read(AM_CONF)
    r = system.tool("-ll", "debug", "-c", "npg", *SCAN, "-notify", "mailto:root@localhost",
                    "-smtp", "smtp://localhost:%d" % SMTP_PORT)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "alert rules: 23" in r.stdout  # and the watchdog, whose route the tool's file has
    assert system.read(AM_CONF).startswith("# Written by tavi-monitoring in place of the package's example")

    group = wait_for("the rule group to be loaded", lambda: our_group(system), timeout=60, interval=1)
    assert len(group["rules"]) == 23
    wait_for("every rule evaluated with health ok",
             lambda: all(rule["health"] == "ok" for rule in our_group(system)["rules"]), timeout=60, interval=1)

    assert system.is_active("prometheus-alertmanager.service") == "active"
    wait_for("Prometheus to name localhost:9093 as an active Alertmanager", lambda: any(
        "localhost:9093" in a["url"]
        for a in (prometheus_api(system, "/api/v1/alertmanagers") or {}).get("activeAlertmanagers", [])),
        timeout=60, interval=1)

    # The local exporter is scraped by Debian's own job and, through another loopback address, by
    # the tool's: stopped, both hosts are down at the next evaluation.
    system.systemctl("stop", "node-exporter.service")
    def both_pending():
        pending = alerts(system, 'ALERTS{alertname="NodeDown", alertstate="pending"}')
        return pending if len(pending) == 2 else None
    pending = wait_for("the host-down alert to be pending for both jobs", both_pending, timeout=90, interval=1)
    assert {a["metric"]["job"] for a in pending} == {"node", "node_2"}
    assert {a["metric"]["severity"] for a in pending} == {"critical"}

    # Rules of the test's own, evaluated every second: one that fires at once proves the road to
    # Alertmanager; the host-down rule with seconds in place of its 2 minutes proves the way on to
    # the mail server (the tool's route, its receiver and its texts) while the rest is looked at.
    rule = next(r for r in group["rules"] if r["name"] == "NodeDown")
    system.write("/etc/prometheus/delivery.rules.yml",
                 "groups:\n  - name: delivery\n    interval: 1s\n    rules:\n"
                 "      - alert: DeliveryCheck\n        expr: vector(1)\n"
                 "      - alert: NodeDown\n        expr: %s\n        for: 1s\n        labels:\n"
                 "          severity: critical\n          origin: tavi-monitoring\n        annotations:\n"
                 "          summary: %s\n" % (json.dumps(rule["query"]), json.dumps(rule["annotations"]["summary"])))
    config = system.read(CONFIG)
    system.write(CONFIG, config.replace(f'  - "{RULES}"\n', f'  - "{RULES}"\n  - delivery.rules.yml\n'))
    system.systemctl("reload", "prometheus.service")

    def delivered():
        answer = get(system, "http://127.0.0.1:9093/api/v2/alerts")
        return [a for a in answer or [] if a.get("labels", {}).get("alertname") == "DeliveryCheck"]
    wait_for("Alertmanager to list the delivered alert", delivered, timeout=90, interval=1)

    # The home dashboard's panel asks Prometheus its own query: the firing alert is a row of it.
    panel = next(p for p in json.loads(system.read(HOME))["panels"] if p.get("title") == "Firing alerts")
    rows = alerts(system, panel["targets"][0]["expr"])
    assert "DeliveryCheck" in {row["metric"]["alertname"] for row in rows}
    assert "Watchdog" not in {row["metric"]["alertname"] for row in rows}  # it always fires: no news

    def node_down_mails():
        return [m for m in mails(mail_sink) if "NodeDown" in m["Subject"]]
    down = wait_for("a host-down mail", node_down_mails, timeout=120, interval=1)
    assert down[0]["Subject"].startswith("[FIRING] NodeDown on "), down[0]["Subject"]
    assert down[0]["To"] == "root@localhost"
    text = next(p for p in down[0].walk() if p.get_content_type() == "text/plain").get_payload(decode=True)
    assert b"Severity: critical" in text and b"is down" in text, text

    # Unconfigure takes the tool's part away and gives the example back; Alertmanager keeps running.
    system.write(CONFIG, config)
    r = system.tool("-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr
    assert system.read(AM_CONF) == example
    assert not system.exists(RULES)
    assert RULES not in system.read(CONFIG) and "localhost:9093" not in system.read(CONFIG)
    system.run("promtool check config %s" % CONFIG)
    assert system.is_active("prometheus-alertmanager.service") == "active"
