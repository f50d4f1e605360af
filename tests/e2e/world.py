"""A host with the monitoring packages installed, laid out inside a sandbox.

Each helper fills one component the way its Debian or upstream package ships it, so
suites can run whole sections (or `-c npg`) against real-world files.
"""
import json
import shlex

from sandbox import fixtures_dir

CATALOGUE_ADDRESS = "https://grafana.com/api/dashboards/1860/revisions/33/download"

DEFAULT_PROMETHEUS_YML = """global:
  scrape_interval: 15s

scrape_configs:
  - job_name: "prometheus"
    static_configs:
      - targets: ["localhost:9090"]
"""

# The discovery file, and the tool's one job that reads it, as a run writes it.
TARGETS = "/etc/prometheus/tavi-monitoring.targets.yml"
NODES_JOB = ('\n  - job_name: "tavi-nodes"\n    file_sd_configs:\n'
             f'      - files: ["{TARGETS}"]\n        refresh_interval: 30s\n')

BUNDLE = ('!function(){var e={};e.AppTitle="Grafana";var w="Welcome to Grafana";'
          'var f=[{target:"_blank",id:"documentation",text:(0,s.t)("nav.help/documentation","Documentation"),'
          'icon:"document-info",url:"https://grafana.com/docs/grafana/latest/?utm_source=grafana_footer"},'
          '{target:"_blank",id:"support",text:(0,s.t)("nav.help/support","Support"),icon:"question-circle",'
          'url:"https://grafana.com/products/enterprise/?utm_source=grafana_footer"},'
          '{target:"_blank",id:"community",text:(0,s.t)("nav.help/community","Community"),icon:"comments-alt",'
          'url:"https://community.grafana.com/?utm_source=grafana_footer"},'
          '{target:"_blank",id:"license",text:`${m.edition}${g}`,url:c.licenseUrl}];}();')

INDEX_HTML = """<!DOCTYPE html>
<html lang="en">
  <head><meta charset="utf-8" /><title>Grafana</title></head>
  <body>
    <div class="preloader"><div class="preloader__text">Loading Grafana</div></div>
  </body>
</html>
"""


def fixture(sb, name):
    """A real-world fixture of the project as a file the sandbox can reach."""
    return sb.carry(fixtures_dir() / name)


def write_po(sb, domain, entries, lang_dir="ru/LC_MESSAGES"):
    """A catalogue for domain below the sandbox's /usr/share/locale."""
    def q(s):
        return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
    body = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
    body += "".join(f"msgid {q(k)}\nmsgstr {q(v)}\n\n" for k, v in entries.items())
    return sb.write(f"/usr/share/locale/{lang_dir}/{domain}.po", body)


def node_exporter(sb):
    unit = open("/lib/systemd/system/prometheus-node-exporter.service").read()
    sb.write("/lib/systemd/system/node-exporter.service", unit)
    # This distribution's own environment file, which the rewritten unit names.
    sb.write("/etc/default/node-exporter", 'ARGS=""\n')
    sb.stub("node-exporter", '#!/bin/sh\nexec /usr/bin/prometheus-node-exporter "$@"\n')


def prometheus(sb, text=DEFAULT_PROMETHEUS_YML):
    sb.write("/etc/prometheus/prometheus.yml", text)
    sb.set_unit("prometheus", enabled=True, active=True)
    sb.reloadable("prometheus")  # Debian's unit reloads with SIGHUP


CACHE = "/var/cache/tavi-monitoring/node-exporter-full-1860-r33.json"


def catalogue_curl(sb, fail=False, source=None):
    """A curl stand-in: the catalogue download answers with the public dashboard fixture (or
    source, served with success whatever it holds), and notes each download in downloads()."""
    src = sb.carry(source) if source else fixture(sb, "node-exporter-full-1860.json")
    body = ("echo 'curl: (22) The requested URL returned error: 503' >&2; exit 22" if fail
            else f"cat {shlex.quote(str(src))}")
    log = shlex.quote(str(sb.root / "downloads"))
    # The body goes where -o names, as curl writes it.
    sb.stub("curl", f"""#!/bin/bash
out=/dev/stdout
prev=
for a in "$@"; do
  [ "$prev" = -o ] && out=$a
  prev=$a
done
for a in "$@"; do
  case $a in
    https://grafana.com/*) echo "$a" >>{log}; {{ {body}; }} >"$out"; exit $? ;;
  esac
done
exec /usr/bin/curl "$@"
""")


def downloads(sb):
    """The catalogue downloads the curl stand-in served so far."""
    log = sb.root / "downloads"
    return log.read_text().splitlines() if log.exists() else []


def grafana(sb, bundles=None, home=None):
    sb.write("/lib/systemd/system/grafana.service", fixture(sb, "grafana-server.service").read_text())
    sb.write("/etc/default/grafana-server", fixture(sb, "grafana-server.default").read_text())
    web = "/usr/share/grafana/public"
    for name, text in (bundles or {"app.0123abcd.js": BUNDLE}).items():
        sb.write(f"{web}/build/{name}", text)
    sb.write(f"{web}/views/index.html", INDEX_HTML)
    sb.write(f"{web}/dashboards/home.json", home or fixture(sb, "grafana-home.json").read_text())
    sb.mkdir(f"{web}/img")
    logos = "/usr/share/desktop-base/debian-logos"
    sb.write(f"{logos}/logo-64.png", b"\x89PNG\r\n\x1a\nlogo")
    sb.write(f"{logos}/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>\n")
    sb.symlink("/etc/alternatives/vendor-logos", logos)
    sb.write("/usr/share/desktop-base/active-theme/wallpaper/contents/images/1280x1024.svg",
             "<svg xmlns='http://www.w3.org/2000/svg'><rect/></svg>\n")
    catalogue_curl(sb)


def grafana_ids(sb):
    """uid and gid of the sandbox's grafana user."""
    for line in sb.read("/etc/passwd").splitlines():
        f = line.split(":")
        if f[0] == "grafana":
            return int(f[2]), int(f[3])
    raise AssertionError("no grafana user in the sandbox")


def everything(sb):
    node_exporter(sb)
    prometheus(sb)
    grafana(sb)
