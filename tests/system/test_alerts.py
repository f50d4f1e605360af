"""Alerts on a booted Debian with the real Prometheus and Alertmanager after -c npg: the rule
group loads with no rule error, Debian's Alertmanager is named and active, a stopped exporter
turns its host-down alert pending, an alert that fires at once reaches Alertmanager and the home
dashboard's panel query lists it, and -u p takes the tool's part away."""
import json
import shlex
import urllib.parse

from container import wait_for

CONFIG = "/etc/prometheus/prometheus.yml"
RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
HOME = "/usr/share/grafana/public/dashboards/home.json"
PROMETHEUS = "http://127.0.0.1:9090"
SCAN = ("-n", "127.0.0.2/32")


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


def test_rules_load_alertmanager_is_named_and_alerts_are_delivered(system, grafana_fixtures):
    r = system.tool("-ll", "debug", "-c", "npg", *SCAN)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "alert rules: 22" in r.stdout

    group = wait_for("the rule group to be loaded", lambda: our_group(system), timeout=60, interval=1)
    assert len(group["rules"]) == 22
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

    # A rule of the test's own that fires at once proves the road to Alertmanager.
    system.write("/etc/prometheus/delivery.rules.yml",
                 "groups:\n  - name: delivery\n    rules:\n      - alert: DeliveryCheck\n        expr: vector(1)\n")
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

    # Unconfigure takes the tool's part away; Alertmanager keeps running.
    system.write(CONFIG, config)
    r = system.tool("-u", "p")
    assert r.returncode == 0, r.stdout + r.stderr
    assert not system.exists(RULES)
    assert RULES not in system.read(CONFIG) and "localhost:9093" not in system.read(CONFIG)
    system.run("promtool check config %s" % CONFIG)
    assert system.is_active("prometheus-alertmanager.service") == "active"
