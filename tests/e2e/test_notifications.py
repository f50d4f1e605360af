"""Notifications end to end, with Debian's real Alertmanager and amtool: -c p -notify writes the
tool's part of Alertmanager's configuration and Alertmanager loads it, -notify-test proves each
destination (a mail server, a webhook, a Telegram stand-in) or names the one that failed, -status
says whom the alerts reach, and -u p gives the file back.

Each run scans only the sandbox's own loopback, where no exporter listens."""
import json
import os
import shutil
import socket

import pytest

import world
from notify_world import AM_CONF, CLOSED_PORT, SMTP_PORT, TELEGRAM_PORT, WEBHOOK_PORT, NotifyWorld
from sandbox import source_dir

RULES = "/etc/prometheus/tavi-monitoring.rules.yml"
KEPT = "/var/backups/tavi-monitoring/etc/prometheus/alertmanager.yml.package-example"
PASSWORD = "/etc/prometheus/tavi-monitoring-smtp-password"
SCAN = ["-n", "127.0.0.1/32"]
HOST = socket.gethostname()

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("nmap", "curl", "promtool", "amtool", "prometheus-alertmanager")) or
    not os.path.exists("/usr/lib/python3/dist-packages/aiosmtpd"),
    reason="needs nmap, curl, promtool, Debian's Alertmanager and python3-aiosmtpd (scripts/setup.sh installs them)")


@pytest.fixture
def am(sb):
    world.prometheus(sb)
    # Installed, so that -status checks Prometheus (which does not run here) and Alertmanager.
    sb.write("/lib/systemd/system/prometheus.service", "[Service]\nExecStart=/usr/bin/prometheus\n")
    w = NotifyWorld(sb).up()
    yield w
    w.down()


def configure(am, *args, lang=None):
    return am.run("-ll", "debug", "-c", "p", *SCAN, *args, lang=lang)


def russian(sb):
    sb.write("/usr/share/locale/ru/LC_MESSAGES/tavi-monitoring.po", (source_dir() / "po" / "ru.po").read_text())


def mail_args():
    return ["-notify", "mailto:root@localhost", "-smtp", f"smtp://127.0.0.1:{SMTP_PORT}"]


def test_mail_in_place_of_the_example_proven_by_a_test_and_given_back(am):
    example = am.sb.read(AM_CONF)
    r = configure(am, *mail_args())
    assert r.returncode == 0, r.stdout + r.stderr
    own = am.sb.read(AM_CONF)
    assert own.startswith("# Written by tavi-monitoring in place of the package's example")
    assert am.sb.read(KEPT) == example
    # Alertmanager loaded exactly that file, and the watchdog joined the rules.
    assert "alert rules: 23" in r.plain
    assert "- alert: Watchdog\n" in am.sb.read(RULES)
    status = json.loads(am.get("/api/v2/status"))
    assert status["config"]["original"].startswith("global:")  # its own rendering of what it loaded
    assert "tavi-monitoring" in {r["name"] for r in json.loads(am.get("/api/v2/receivers"))}

    t = am.run("-notify-test", "-wait", "30s")
    assert t.returncode == 0, t.stdout + t.stderr
    assert t.plain == "email[0] (root@localhost): delivered\n"
    [(subject, body, envelope)] = am.mails()
    assert subject == f"[FIRING] TaviMonitoringTest on {HOST}"
    assert envelope["rcpt"] == ["root@localhost"] and envelope["mail_from"] == f"alertmanager@{HOST}"
    for line in ("FIRING: TaviMonitoringTest", f"Host: {HOST}", "Severity: info",
                 f"Summary: Test notification from {HOST}", "Details: tavi-monitoring -notify-test sent this alert"):
        assert line in body, body

    # A second run changes nothing; -u p gives the example back byte for byte.
    am.sb.clear_calls()
    again = configure(am, *mail_args())
    assert again.returncode == 0 and am.sb.read(AM_CONF) == own
    assert "reload prometheus-alertmanager" not in am.sb.systemctl_calls()
    u = am.run("-u", "p")
    assert u.returncode == 0, u.stdout + u.stderr
    assert am.sb.read(AM_CONF) == example and not am.sb.exists(KEPT)


def test_the_test_mail_in_russian(am):
    russian(am.sb)
    r = configure(am, *mail_args(), lang="ru_RU.UTF-8")
    assert r.returncode == 0, r.stdout + r.stderr
    t = am.run("-notify-test", "-wait", "30s", lang="ru_RU.UTF-8")
    assert t.returncode == 0, t.stdout + t.stderr
    [(subject, body, _)] = am.mails()
    assert subject == f"[ТРЕВОГА] TaviMonitoringTest на {HOST}"
    for line in ("ТРЕВОГА: TaviMonitoringTest", f"Хост: {HOST}", "Важность: info",
                 f"Кратко: Тестовое уведомление с хоста {HOST}", "Подробно: tavi-monitoring -notify-test отправил"):
        assert line in body, body


def test_a_webhook_and_telegram_beside_the_administrator_s_receivers(am, tmp_path):
    admin = "route:\n  receiver: admin\nreceivers:\n  - name: admin\n    webhook_configs:\n" \
            f"      - url: http://127.0.0.1:{WEBHOOK_PORT}/admin\n"
    am.sb.write(AM_CONF, admin)
    am.sb.write("/etc/prometheus/bot-token", "123456:AAE-test_token\n", mode=0o600)
    r = configure(am, "-notify", f"http://127.0.0.1:{WEBHOOK_PORT}/hook,telegram:-1001234567890",
                  "-telegram-token-file", "/etc/prometheus/bot-token", "-telegram-api", f"http://127.0.0.1:{TELEGRAM_PORT}/")
    assert r.returncode == 0, r.stdout + r.stderr
    text = am.sb.read(AM_CONF)
    assert text.startswith(admin.split("receivers:")[0])  # the administrator's bytes stay
    st = am.sb.path(AM_CONF).stat()
    assert st.st_mode & 0o777 == 0o640
    t = am.run("-notify-test", "-wait", "30s")
    assert t.returncode == 0, t.stdout + t.stderr
    assert f"webhook[0] (http://127.0.0.1:{WEBHOOK_PORT}/hook): delivered" in t.plain
    assert "telegram[0] (-1001234567890): delivered" in t.plain
    [hook] = [e for e in am.requests(WEBHOOK_PORT) if e["path"] == "/hook"]
    alert = json.loads(hook["body"])["alerts"][0]
    assert alert["labels"]["alertname"] == "TaviMonitoringTest" and alert["status"] == "firing"
    # The test is the tool's alone: the administrator's receiver got nothing.
    assert not [e for e in am.requests(WEBHOOK_PORT) if e["path"] == "/admin"]
    [message] = am.requests(TELEGRAM_PORT)
    assert message["path"] == "/bot123456:AAE-test_token/sendMessage"
    sent = json.loads(message["body"])
    assert sent["chat_id"] == "-1001234567890" and sent["parse_mode"] == "HTML"
    assert sent["text"].startswith(f"<b>[FIRING] TaviMonitoringTest on {HOST}</b>")

    diff = am.run("-diff", "-c", "p", *SCAN, "-notify", f"http://127.0.0.1:{WEBHOOK_PORT}/other,telegram:5",
                  "-telegram-token-file", "/etc/prometheus/bot-token")
    assert diff.returncode == 0, diff.stdout + diff.stderr
    assert "123456:AAE" not in diff.stdout + diff.stderr and "<secret>" in diff.stdout
    u = am.run("-u", "p")
    assert u.returncode == 0, u.stdout + u.stderr
    assert am.sb.read(AM_CONF) == admin
    assert am.sb.path(AM_CONF).stat().st_mode & 0o777 == 0o644


def test_a_refusing_server_makes_the_test_exit_21_naming_the_integration(am):
    r = configure(am, "-notify", f"mailto:root@localhost,http://127.0.0.1:{WEBHOOK_PORT}/fail",
                  "-smtp", f"smtp://127.0.0.1:{CLOSED_PORT}")
    assert r.returncode == 0, r.stdout + r.stderr
    t = am.run("-notify-test", "-wait", "30s")
    assert t.returncode == 21, t.stdout + t.stderr
    assert "email[0] (root@localhost): failed: establish connection to server: dial tcp " \
           f"127.0.0.1:{CLOSED_PORT}: connect: connection refused" in t.plain
    assert f"webhook[0] (http://127.0.0.1:{WEBHOOK_PORT}/fail): failed: unexpected status code 500" in t.plain
    assert "notifications not delivered: email[0], webhook[0]" in t.stdout + t.stderr

    s = am.run("-status", "-o", "json")
    check = next(c for c in json.loads(s.stdout)["sections"][1]["checks"] if c["id"] == "notifications")
    assert check["state"] == "fail", check
    assert {f["integration"] for f in check["failing"]} == {"email[0]", "webhook[0]"}


def test_status_warns_where_alerts_reach_only_the_example_s_addresses(am):
    s = am.run("-status", "-o", "json")
    check = next(c for c in json.loads(s.stdout)["sections"][1]["checks"] if c["id"] == "notifications")
    assert check["state"] == "warn" and "example" in check["text"], check
    r = configure(am, "-notify", f"http://127.0.0.1:{WEBHOOK_PORT}/hook")
    assert r.returncode == 0, r.stdout + r.stderr
    s = am.run("-status", "-o", "json")
    check = next(c for c in json.loads(s.stdout)["sections"][1]["checks"] if c["id"] == "notifications")
    assert check["state"] == "ok", check


def test_the_file_and_the_address_alertmanager_s_start_line_names(sb):
    world.prometheus(sb)
    unread = "route:\n  receiver: nobody-reads-this\nreceivers:\n  - name: nobody-reads-this\n"
    sb.write(AM_CONF, unread)
    am = NotifyWorld(sb, config_file="/etc/prometheus/am/alertmanager.yml", listen="127.0.0.1:9095").up()
    try:
        r = configure(am, "-notify", f"http://127.0.0.1:{WEBHOOK_PORT}/hook")
        assert r.returncode == 0, r.stdout + r.stderr
        assert am.sb.read("/etc/prometheus/am/alertmanager.yml").startswith("# Written by tavi-monitoring")
        assert am.sb.read(AM_CONF) == unread  # the file Alertmanager does not read stays
        t = am.run("-notify-test", "-wait", "30s")
        assert t.returncode == 0, t.stdout + t.stderr
        assert [e["path"] for e in am.requests(WEBHOOK_PORT)] == ["/hook"]
    finally:
        am.down()


def test_an_administrator_s_form_that_cannot_be_extended_is_exit_9_with_nothing_written(am):
    flow = "{route: {receiver: admin}, receivers: [{name: admin}]}\n"
    am.sb.write(AM_CONF, flow)
    am.sb.clear_calls()
    r = configure(am, *mail_args())
    assert r.returncode == 9, r.stdout + r.stderr
    assert am.sb.read(AM_CONF) == flow and not am.sb.exists(RULES)
