"""Debian's real Alertmanager and the places its notifications go, on a private loopback.

One network namespace holds only loopback. In it run Debian's Alertmanager on the sandbox's own
configuration file (the file the program writes is the file it loads), a mail server (Debian's
aiosmtpd) that keeps every message, a webhook receiver and a stand-in of Telegram's bot API that
keep every request. The program runs in the same namespace through the sandbox; a journalctl
stand-in hands it Alertmanager's log, which is what its journal would hold.
"""
import json
import secrets
import shlex
import subprocess
import tempfile
import time
from email import message_from_bytes
from email.header import decode_header, make_header
from pathlib import Path

from stack import sh

ALERTMANAGER = "/usr/bin/prometheus-alertmanager"
PYTHON = "/usr/bin/python3"
AM_CONF = "/etc/prometheus/alertmanager.yml"
AM_DEFAULTS = "/etc/default/prometheus-alertmanager"
AM_UNIT = "/lib/systemd/system/prometheus-alertmanager.service"
SMTP_PORT, WEBHOOK_PORT, TELEGRAM_PORT = 2525, 8080, 8081
CLOSED_PORT = 2599  # nothing listens there

SINKS = r"""
import json, os, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from aiosmtpd.controller import Controller

out = sys.argv[1]
lock = threading.Lock()

def keep(kind, **fields):
    fields.update(kind=kind, t=time.time())
    with lock, open(os.path.join(out, "events.jsonl"), "a") as f:
        f.write(json.dumps(fields) + "\n")

class Mail:
    async def handle_DATA(self, server, session, envelope):
        keep("mail", mail_from=envelope.mail_from, rcpt=envelope.rcpt_tos, helo=session.host_name,
             data=(envelope.original_content or envelope.content).decode("utf-8", "replace"))
        return "250 Message accepted for delivery"

mail = Controller(Mail(), hostname="127.0.0.1", port=int(sys.argv[2]))
mail.start()

class Web(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        port = self.server.server_address[1]
        keep("http", port=port, path=self.path, body=body.decode("utf-8", "replace"))
        status, answer = 200, b"{}"
        if self.path.startswith("/fail"):
            status, answer = 500, b"internal error of the sink"
        elif port == int(sys.argv[4]):
            request = json.loads(body or b"{}")
            answer = json.dumps({"ok": True, "result": {
                "message_id": 1, "date": int(time.time()), "text": request.get("text"),
                "chat": {"id": int(request.get("chat_id", 0)), "type": "group", "title": "t"}}}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *a):
        pass

for port in (int(sys.argv[3]), int(sys.argv[4])):
    server = ThreadingHTTPServer(("127.0.0.1", port), Web)
    threading.Thread(target=server.serve_forever, daemon=True).start()
keep("ready")
threading.Event().wait()
"""


class NotifyWorld:
    def __init__(self, sb, config_file=AM_CONF, listen="127.0.0.1:9093"):
        """config_file and listen: where Alertmanager's start line (its ARGS) says it reads its
        configuration and listens."""
        self.sb = sb
        self.config_file = config_file
        self.listen = listen
        self.ns = f"tavi-nt-{secrets.token_hex(3)}"
        self.dir = Path(tempfile.mkdtemp(prefix="tavi-notify-", dir="/var/tmp"))
        self.procs = {}
        self.log = self.dir / "alertmanager.log"

    def _spawn(self, name, *argv, log=None):
        out = open(log or self.dir / f"{name}.out", "a")
        self.procs[name] = subprocess.Popen(["ip", "netns", "exec", self.ns, *argv], stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT)

    def up(self, config=None):
        """Alertmanager installed as Debian installs it, its configuration config (the package's
        example by default), running; the sinks listening."""
        sh("ip", "netns", "add", self.ns)
        try:
            sh("ip", "-n", self.ns, "link", "set", "lo", "up")
            self.sb.write(AM_UNIT, Path("/lib/systemd/system/prometheus-alertmanager.service").read_text())
            config_flag = "" if self.config_file == AM_CONF else f" --config.file={self.config_file}"
            self.sb.write(AM_DEFAULTS, f'ARGS="--cluster.listen-address= --web.listen-address={self.listen}{config_flag}"\n')
            self.sb.write(self.config_file, config if config is not None else Path(AM_CONF).read_text())
            self.sb.set_unit("prometheus-alertmanager", enabled=True, active=True)
            self.sb.reloadable("prometheus-alertmanager")
            # What the unit's journal would hold: Alertmanager's own lines.
            self.sb.stub("journalctl", f"#!/bin/sh\n[ \"$1\" = --sync ] && exit 0\nexec cat {shlex.quote(str(self.log))}\n")
            self._spawn("sinks", PYTHON, "-c", SINKS, str(self.dir), str(SMTP_PORT), str(WEBHOOK_PORT), str(TELEGRAM_PORT))
            self.start_alertmanager()
            self._wait(lambda: any(e["kind"] == "ready" for e in self.events()), "the sinks to listen")
        except BaseException:
            self.down()
            raise
        return self

    def start_alertmanager(self):
        self._spawn("alertmanager", ALERTMANAGER, f"--config.file={self.sb.path(self.config_file)}",
                    f"--storage.path={self.dir / 'data'}", f"--web.listen-address={self.listen}",
                    "--cluster.listen-address=", log=self.log)
        self._wait(lambda: self.get("/-/ready") is not None, "Alertmanager to be ready")
        # The unit's reload is its ExecReload: a SIGHUP to the running server.
        self.sb.on_systemctl("reload", "prometheus-alertmanager", f"kill -HUP {self.procs['alertmanager'].pid}")

    def _wait(self, done, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not done():
            for name, p in self.procs.items():
                assert p.poll() is None, f"{name} ended: " + self.output(name)
            assert time.monotonic() < deadline, f"timed out waiting for {what}"
            time.sleep(0.1)

    def output(self, name):
        path = self.log if name == "alertmanager" else self.dir / f"{name}.out"
        return path.read_text()[-3000:] if path.exists() else ""

    def get(self, path):
        r = sh("ip", "netns", "exec", self.ns, "curl", "--silent", "--fail", "--max-time", "5",
               f"http://{self.listen}" + path, check=False)
        return r.stdout if r.returncode == 0 else None

    def events(self, kind=None):
        f = self.dir / "events.jsonl"
        if not f.exists():
            return []
        events = [json.loads(line) for line in f.read_text().splitlines() if line]
        return [e for e in events if kind is None or e["kind"] == kind]

    def mails(self):
        """Each message as (subject, text of its body, envelope)."""
        out = []
        for event in self.events("mail"):
            message = message_from_bytes(event["data"].encode())
            subject = str(make_header(decode_header(message["Subject"])))
            part = next(p for p in message.walk() if p.get_content_type() == "text/plain")
            out.append((subject, part.get_payload(decode=True).decode(part.get_content_charset() or "utf-8"), event))
        return out

    def requests(self, port):
        return [e for e in self.events("http") if e["port"] == port]

    def run(self, *args, lang=None, timeout=180):
        return self.sb.run(*args, netns=self.ns, lang=lang, timeout=timeout)

    def down(self):
        for p in self.procs.values():
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        sh("ip", "netns", "del", self.ns, check=False)
        subprocess.run(["rm", "-rf", str(self.dir)])
