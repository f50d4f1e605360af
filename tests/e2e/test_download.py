"""How the merge runs: a /tmp mounted noexec is no obstacle, and the catalogue download against peers
that take the connection and then say nothing ends with 21 and curl's own words instead of hanging,
and the earlier dashboard stays."""
import subprocess

import pytest

import world

DETAILED = "/var/lib/grafana/dashboards/DetailedNodesMetrics.json"

# Listens on 127.0.0.1:443 inside the sandbox's network; "silent" accepts and never speaks (a
# TLS handshake never completes), "stall" completes the handshake, reads the request and then
# sends nothing.
SERVER = r"""
import socket, ssl, sys
mode, cert, key = sys.argv[1:4]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 443))
listener.listen(8)
print("ready", flush=True)
held = []
while True:
    conn, _ = listener.accept()
    if mode == "stall":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        try:
            conn = context.wrap_socket(conn, server_side=True)
            conn.recv(65536)
        except (OSError, ssl.SSLError):
            pass
    held.append(conn)
"""


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    d = tmp_path_factory.mktemp("tls")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=grafana.com", "-addext", "subjectAltName=DNS:grafana.com",
                    "-keyout", str(d / "key.pem"), "-out", str(d / "cert.pem")],
                   check=True, capture_output=True)
    return d / "cert.pem", d / "key.pem"


@pytest.mark.parametrize("mode,words", [
    # connect-timeout covers the TLS handshake: 15 s
    ("silent", "curl: (28) "),
    # fewer than 1 kB/s for 30 s
    ("stall", "curl: (28) Operation too slow"),
])
def test_a_peer_that_says_nothing_ends_the_download(sb, certificate, mode, words):
    world.grafana(sb)
    sb.write(DETAILED, "earlier\n")
    cert, key = (sb.carry(p) for p in certificate)
    server = sb.root / "server.py"
    server.write_text(SERVER)
    # The real curl with the tool's own limits, its address led to the peer on loopback.
    sb.stub("curl", f"""#!/bin/bash
exec /usr/bin/curl --resolve grafana.com:443:127.0.0.1 --cacert {cert} "$@"
""")
    ready = sb.root / "ready"
    r = sb.shell(f"/usr/bin/python3 {server} {mode} {cert} {key} >{ready} 2>/dev/null & "
                 f"for i in $(seq 100); do grep -q ready {ready} && break; sleep 0.1; done; "
                 + sb.command("-c", "g"), timeout=120)
    assert r.returncode == 21, r.stdout + r.stderr
    errors = [ln.split(" - ", 1)[1] for ln in r.plain.splitlines() if "[ ERROR ] - " in ln]
    assert errors[0].startswith("download: https://grafana.com/api/dashboards/1860/revisions/33/download [ exit status 28 ]")
    # curl's error line is in the log, not lost on a terminal, and no progress meter came out.
    assert any(ln.startswith(words) for ln in errors[1:]), errors
    assert "% Total" not in r.stderr
    assert sb.read(DETAILED) == "earlier\n"


def test_merge_runs_where_tmp_is_mounted_noexec(sb):
    # A common hardening: nothing in /tmp may be executed. The script is read by bash instead.
    world.grafana(sb)
    r = sb.shell("mount -o remount,bind,noexec /tmp && " + sb.command("-c", "g"))
    assert r.returncode == 0, r.stdout + r.stderr
    assert sb.read(DETAILED).startswith("{")
