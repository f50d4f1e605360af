"""Lays out a Tavi-like system in the upper layer of a copy before it boots.

Debian ships the monitoring packages under its own names; Tavi names them node-exporter,
getmetrics and grafana. This puts Debian's real node exporter unit and binary under the Tavi
names, adds a getmetrics program and a Grafana stand-in (Grafana has no Debian package)
with Grafana's real packaged unit, environment file and home dashboard, works around
what systemd cannot do inside these namespaces, and puts the tool's .deb where the booted
system installs it.
"""
import json
import os
import struct
import uuid
import zlib
from pathlib import Path

CATALOGUE_PATH = "/api/dashboards/1860/revisions/33/download"
STUB_BIN = "/usr/local/lib/tavi-systest/bin"
FIXTURE_DIR = "/usr/local/share/tavi-systest"
TOOL = "/usr/sbin/tavi-monitoring"
# Where the tool's .deb waits to be installed once the system runs; readable by apt's own user.
PACKAGE_DIR = "/var/tmp/tavi-systest"
GRAFANA_HOME = "/usr/share/grafana"
VENDOR_LOGOS = "/usr/share/desktop-base/debian-logos"
WALLPAPER = "/usr/share/desktop-base/emerald-theme/wallpaper/contents/images"
METRIC = "tavi_systest_getmetrics_last_run_seconds"

GETMETRICS = """#!/bin/sh
# Publishes the extended metrics through the node exporter's text-file collector.
set -e
dir=/var/lib/node_exporter
tmp=$(mktemp "$dir/.getmetrics.XXXXXX")
{
  echo '# HELP %(m)s When getmetrics last ran.'
  echo '# TYPE %(m)s gauge'
  echo "%(m)s $(date +%%s)"
} > "$tmp"
chmod 644 "$tmp"
mv "$tmp" "$dir/getmetrics.prom"
""" % {"m": METRIC}

# Grafana's server is not packaged for Debian: this stands in for it under Grafana's own unit.
# It logs what a starting Grafana would load, then idles like a server.
GRAFANA_SERVER = """#!/bin/sh
echo "grafana-server stand-in started: $*"
for f in /etc/grafana/provisioning/*/*.yaml /var/lib/grafana/dashboards/*.json; do
  [ -r "$f" ] && echo "loads $f"
done
exec sleep infinity
"""

# Grafana's health answer, as -status asks it, from systemd itself (the tree has no server to
# spare): a socket on Grafana's port that lives and dies with grafana.service, one answer per
# connection after the request has been read.
GRAFANA_HEALTH_SOCKET = """[Unit]
Description=Grafana stand-in: health answer
PartOf=grafana.service

[Socket]
ListenStream=127.0.0.1:3000
Accept=yes
"""
GRAFANA_HEALTH_SERVICE = """[Unit]
Description=Grafana stand-in: one health answer

[Service]
StandardInput=socket
StandardOutput=socket
ExecStart=/usr/local/bin/grafana-health
"""
GRAFANA_HEALTH = r"""#!/bin/bash
# Reads the request up to its blank line, then answers as Grafana's /api/health does.
while read -r line && [ -n "${line%$'\r'}" ]; do :; done
body='{"commit":"stand-in","database":"ok","version":"stand-in"}'
printf 'HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' "${#body}" "$body"
"""
GRAFANA_HEALTH_DROPIN = "[Unit]\nWants=grafana-health.socket\n"

# The machine has no internet: the catalogue download is answered from the fixture file,
# every other call goes to the real curl. The body goes where -o names, as curl writes it.
CURL_WRAPPER = """#!/bin/bash
out=/dev/stdout prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
for arg in "$@"; do
  case $arg in
    https://*%(path)s)
      if [ -e %(dir)s/catalogue-fails ]; then
        echo "curl: (22) The requested URL returned error: 503" >&2
        exit 22
      fi
      exec cat %(dir)s/node-exporter-full-1860.json > "$out" ;;
  esac
done
exec /usr/bin/curl "$@"
""" % {"path": CATALOGUE_PATH, "dir": FIXTURE_DIR}

FOOTER = (
    '{target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),'
    'icon:"document-info",url:"https://grafana.com/docs/grafana/latest/?utm_source=grafana_footer"},'
    '{target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),'
    'icon:"question-circle",url:"https://grafana.com/products/enterprise/?utm_source=grafana_footer"},'
    '{target:"_blank",id:"community",text:(0,s.t)("nav.help/community","Community"),'
    'icon:"comments-alt",url:"https://community.grafana.com/?utm_source=grafana_footer"},'
    '{target:"_blank",id:"license",text:`${m.edition}${g}`,url:c.licenseUrl},'
    '{target:"_blank",id:"version",text:`v${m.version} (${m.commit})`,'
    'url:y?"https://github.com/grafana/grafana/blob/main/CHANGELOG.md":void 0},'
    '{target:"_blank",id:"updateVersion",text:"New version available!",icon:"download-alt",'
    'url:"https://grafana.com/grafana/download?utm_source=grafana_footer"}'
)

BUNDLES = {
    "app.4f2a.js": 'var e={};e.AppTitle="Grafana",e.loginTitle="Welcome to Grafana";'
                   'function h(){return"Welcome to Grafana"}var q=' + "x" * 2000 + ";",
    "footer.9c1e.js": "const m=window.grafanaBootData.settings.buildInfo,g=\"\",y=!0;"
                      "function F(){return[" + FOOTER + "]}",
    "vendor.77aa.js": "(()=>{" + "var a=1;" * 500 + "})();",
}

INDEX_HTML = """<!DOCTYPE html>
<html lang="en">
  <head><meta charset="utf-8" /><title>Grafana</title></head>
  <body>
    <div class="preloader"><div class="preloader__text">Loading Grafana</div></div>
    <div id="reactRoot"></div>
  </body>
</html>
"""


def _png(width=64, height=64):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\x00" + b"\x1f\x6f\xb4" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30"/></svg>\n'


class Layout:
    def __init__(self, container, deb, fixtures):
        self.c = container
        self.deb = Path(deb)
        self.fixtures = Path(fixtures)
        self.grafana_uid = None

    # --- writing into the copy's upper layer --------------------------------------------------
    def _path(self, path):
        p = self.c.host_path(path)
        p.parent.mkdir(parents=True, exist_ok=True)
        return p

    def write(self, path, data, mode=0o644, owner=None):
        p = self._path(path)
        if isinstance(data, str):
            data = data.encode()
        p.write_bytes(data)
        p.chmod(mode)
        if owner is not None:
            os.chown(p, owner, owner)

    def mkdir(self, path, owner=None, mode=0o755):
        p = self._path(path)
        p.mkdir(exist_ok=True)
        p.chmod(mode)
        if owner is not None:
            os.chown(p, owner, owner)

    def symlink(self, path, target):
        self._path(path).symlink_to(target)

    def lower_text(self, path):
        return self.c.lower_path(path).read_text()

    # --- the pieces ---------------------------------------------------------------------------
    def apply(self, tavi=True):
        """tavi=False leaves the system as Debian installs it: only what the copy needs to boot
        and the tool's package."""
        self.base()
        if tavi:
            self.node_exporter()
            if self.fixtures is not None:
                self.grafana()
        self.package()

    def base(self):
        self.write("/etc/hostname", "tavi-systest\n")
        # What the installer writes on a real Debian system; debootstrap leaves it out.
        self.write("/etc/hosts", "127.0.0.1\tlocalhost\n127.0.1.1\ttavi-systest\n\n"
                   "::1\tlocalhost ip6-localhost ip6-loopback\nff02::1\tip6-allnodes\nff02::2\tip6-allrouters\n")
        self.write("/etc/machine-id", uuid.uuid4().hex + "\n", mode=0o444)
        # The copy has no console to log in on; its getty would only fail and restart.
        self.symlink("/etc/systemd/system/console-getty.service", "/dev/null")
        # systemd may not make user namespaces here (the unit fails with 217/USER).
        self.write("/etc/systemd/system/prometheus.service.d/tavi-systest.conf",
                   "[Service]\nPrivateUsers=no\n")

    def node_exporter(self):
        # The Tavi-named unit owns port 9100, so Debian's own is masked.
        self.symlink("/etc/systemd/system/prometheus-node-exporter.service", "/dev/null")
        self.write("/lib/systemd/system/node-exporter.service",
                   self.lower_text("/lib/systemd/system/prometheus-node-exporter.service"))
        self.write("/etc/default/node-exporter", self.lower_text("/etc/default/prometheus-node-exporter"))
        self.symlink("/etc/systemd/system/multi-user.target.wants/node-exporter.service",
                     "/lib/systemd/system/node-exporter.service")
        self.symlink("/usr/local/bin/node-exporter", "/usr/bin/prometheus-node-exporter")
        self.write("/usr/local/sbin/getmetrics", GETMETRICS, mode=0o755)

    def _add_system_account(self, name):
        passwd = self.lower_text("/etc/passwd")
        group = self.lower_text("/etc/group")
        used = {int(line.split(":")[2]) for line in (passwd + group).splitlines() if line.count(":") >= 3}
        uid = max(i for i in range(100, 1000) if i not in used)
        self.write("/etc/passwd", passwd + "%s:x:%d:%d:Grafana,,,:/usr/share/grafana:/bin/false\n"
                   % (name, uid, uid))
        self.write("/etc/group", group + "%s:x:%d:\n" % (name, uid))
        return uid

    def grafana(self):
        uid = self.grafana_uid = self._add_system_account("grafana")
        self.write("/lib/systemd/system/grafana.service", (self.fixtures / "grafana-server.service").read_text())
        self.write("/etc/default/grafana-server", (self.fixtures / "grafana-server.default").read_text())
        self.write("/usr/sbin/grafana-server", GRAFANA_SERVER, mode=0o755)
        self.write("/etc/systemd/system/grafana-health.socket", GRAFANA_HEALTH_SOCKET)
        self.write("/etc/systemd/system/grafana-health@.service", GRAFANA_HEALTH_SERVICE)
        self.write("/usr/local/bin/grafana-health", GRAFANA_HEALTH, mode=0o755)
        self.write("/etc/systemd/system/grafana.service.d/health.conf", GRAFANA_HEALTH_DROPIN)
        self.write("/etc/grafana/grafana.ini", "; stand-in configuration\n", mode=0o640)
        for d in ("/var/lib/grafana", "/var/lib/grafana/plugins", "/var/log/grafana"):
            self.mkdir(d, owner=uid)
        home = GRAFANA_HOME
        for name, text in BUNDLES.items():
            self.write(home + "/public/build/" + name, text)
        self.write(home + "/public/views/index.html", INDEX_HTML)
        self.write(home + "/public/dashboards/home.json", (self.fixtures / "grafana-home.json").read_text())
        self.write(home + "/public/img/grafana_icon.svg", SVG)
        self.write(VENDOR_LOGOS + "/logo-64.png", _png())
        self.write(VENDOR_LOGOS + "/logo.svg", SVG)
        self.symlink("/etc/alternatives/vendor-logos", VENDOR_LOGOS)
        self.write(WALLPAPER + "/1280x1024.svg", SVG)
        self.symlink("/usr/share/desktop-base/active-theme", "emerald-theme")
        self.write(STUB_BIN + "/curl", CURL_WRAPPER, mode=0o755)
        self.write(FIXTURE_DIR + "/node-exporter-full-1860.json",
                   (self.fixtures / "node-exporter-full-1860.json").read_bytes())

    def package(self):
        self.write(PACKAGE_DIR + "/" + self.deb.name, self.deb.read_bytes())


def bundle_names():
    return sorted(BUNDLES)


def home_dashboard(fixtures):
    return json.loads((Path(fixtures) / "grafana-home.json").read_text())
