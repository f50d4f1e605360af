"""Hostile stand-ins for the services -status asks: whatever listens on Prometheus's, Grafana's
and the exporter's ports while the services are down.

Each mode answers every question on 127.0.0.1:9090, :3000 and :9100 (readiness at once, so
that the API questions are asked):
  deep    JSON nested 200,000 levels deep (in data, and in an alert's labels)
  huge    60 MB answers that do not tell their length: valid JSON of many targets, alerts and
          rules; a 60 MB metrics page
  drip    one byte every 50 ms, never done
  labels  within the bounds of the questions: an alert with 200,000 labels, a target whose
          error is 15 MB long
  many    within the bounds: 200,000 down targets in 200,000 jobs, 100,000 firing alerts
Used by tests/e2e/test_status.py and bench/status_hostile.py (python3 hostile.py MODE serves).
"""
import http.server
import json
import socketserver
import sys
import threading
import time

PORTS = (9090, 3000, 9100)
DEPTH = 200000


def api(data_text):
    return b'{"status":"success","data":' + data_text + b"}"


def deep():
    nested = b"[" * DEPTH + b"]" * DEPTH
    alert = b'{"alerts":[{"state":"firing","labels":{"alertname":"X","x":' + nested + b"}}]}"
    return {"/api/v1/alerts": api(alert), "/api/health": nested, "": api(nested)}


def huge():
    size = 60 << 20
    target = json.dumps({"labels": {"job": "node_1", "instance": "10.0.0.1:9100"}, "health": "down",
                         "lastError": "connection refused", "scrapeUrl": "http://10.0.0.1:9100/metrics"}).encode()
    alert = json.dumps({"state": "firing", "labels": {"alertname": "NodeDown", "severity": "critical"},
                        "activeAt": "2026-01-01T00:00:00Z"}).encode()
    rule = json.dumps({"name": "NodeDown", "type": "alerting", "health": "ok"}).encode()

    def listing(key, item, head=b"", tail=b""):
        items = b",".join([item] * (size // (len(item) + 1)))
        return api(b'{"' + key + b'":[' + head + items + tail + b"]}")

    groups = b'{"groups":[{"name":"tavi-monitoring","rules":[' + b",".join([rule] * (size // (len(rule) + 1))) + b"]}]}"
    metric = b'node_textfile_mtime_seconds{file="/var/lib/node_exporter/x.prom"} 1.7e+09\n'
    return {"/api/v1/targets": listing(b"activeTargets", target), "/api/v1/alerts": listing(b"alerts", alert),
            "/api/v1/rules": api(groups), "/metrics": metric * (size // len(metric)),
            "/api/health": b'{"database":"ok","x":"' + b"x" * size + b'"}', "": api(b'"' + b"x" * size + b'"')}


def labels():
    many = {f"label_{i:06}": "v" for i in range(200000)}
    many.update({"alertname": "Huge", "severity": "warning"})
    alert = json.dumps({"alerts": [{"state": "firing", "labels": many, "activeAt": "2026-01-01T00:00:00Z"}]}).encode()
    target = json.dumps({"activeTargets": [{"labels": {"job": "node_1", "instance": "10.0.0.1:9100"},
                                            "health": "down", "lastError": "e" * (15 << 20)}]}).encode()
    return {"/api/v1/alerts": api(alert), "/api/v1/targets": api(target)}


def many():
    targets = b",".join(b'{"labels":{"job":"j%d","instance":"i"},"health":"down","lastError":"x"}' % i
                        for i in range(200000))
    alerts = b",".join(b'{"state":"firing","labels":{"alertname":"A%d","severity":"warning"}}' % i
                       for i in range(100000))
    return {"/api/v1/targets": api(b'{"activeTargets":[' + targets + b"]}"),
            "/api/v1/alerts": api(b'{"alerts":[' + alerts + b"]}")}


def serve(mode):
    bodies = {"deep": deep, "huge": huge, "labels": labels, "many": many, "drip": dict}[mode]()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/-/ready":
                return self.answer(b"Prometheus Server is Ready.\n")
            if mode == "drip":
                self.send_response(200)
                self.send_header("Content-Length", "1000000")
                self.end_headers()
                try:
                    while True:
                        self.wfile.write(b"[")
                        self.wfile.flush()
                        time.sleep(0.05)
                except OSError:
                    return
            body = bodies.get(path, bodies.get("", api(b"{}")))
            self.answer(body, told=mode != "huge")

        def answer(self, body, told=True):
            """told: with its length; else the answer ends where the connection does."""
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            if told:
                self.send_header("Content-Length", str(len(body)))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            try:
                self.wfile.write(body)
            except OSError:
                pass

        def log_message(self, *args):
            pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    servers = [Server(("127.0.0.1", port), Handler) for port in PORTS]
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("ready", flush=True)
    servers[0].serve_forever()


if __name__ == "__main__":
    serve(sys.argv[1])
