"""The built Debian package: its control fields, its files and its manual page."""
import os
import re
import subprocess

import pytest

from conftest import SOURCE

RECOMMENDS = {"curl", "jq", "nmap", "prometheus", "prometheus-alertmanager", "prometheus-node-exporter", "xz-utils"}
MANUAL = "usr/share/man/man8/tavi-monitoring.8.gz"
COMPLETION = "usr/share/bash-completion/completions/tavi-monitoring"


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", str(deb), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def names(relation):
    """Package names of a relation field, alternatives included, without versions."""
    return [re.split(r"[\s(:]", alt.strip(), 1)[0] for part in relation.split(",") if part.strip()
            for alt in part.split("|")]


def essential(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Essential}", package], capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.strip() == "yes"


def test_control_fields(deb, unpacked):
    assert field(deb, "Package") == "tavi-monitoring"
    assert field(deb, "Section") == "admin"
    # The package's version is the one the packaged program reports.
    banner = subprocess.run([str(unpacked / "usr/sbin/tavi-monitoring"), "-version"], capture_output=True,
                            text=True, check=True).stdout.splitlines()[0]
    assert banner == "tavi-monitoring, версия " + field(deb, "Version")

    depends = names(field(deb, "Depends"))
    assert "systemd" in depends
    assert [p for p in depends if essential(p)] == []
    assert set(names(field(deb, "Recommends"))) == RECOMMENDS


def test_libraries_loaded_on_use_are_named(deb, unpacked):
    # The program loads libcurl and libgettextpo only when a run needs them, so the scan of the
    # libraries it links does not find them: the package names them itself.
    assert {"libcurl4", "libgettextpo0"} <= set(names(field(deb, "Depends")))
    r = subprocess.run(["bash", str(SOURCE / "scripts" / "check-lazy-libraries.sh"),
                        str(unpacked / "usr/sbin/tavi-monitoring")], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr


def test_holds_what_cmake_installs_and_the_manual_and_completion(unpacked, tmp_path):
    build = os.environ.get("TAVI_BUILD_DIR")
    if not build:
        pytest.fail("TAVI_BUILD_DIR must name the CMake build directory")
    stage = tmp_path / "stage"
    subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True, capture_output=True,
                   env=dict(os.environ, DESTDIR=str(stage)))
    installed = sorted(str(p.relative_to(stage)) for p in stage.rglob("*") if not p.is_dir())
    assert "usr/sbin/tavi-monitoring" in installed
    packaged = {str(p.relative_to(unpacked)) for p in unpacked.rglob("*") if not p.is_dir()}
    assert [f for f in installed if f not in packaged] == []
    assert {MANUAL, COMPLETION} <= packaged


@pytest.fixture(scope="module")
def manual(unpacked):
    """The page as `man 8 tavi-monitoring` shows it, found through MANPATH like an installed one."""
    env = dict(os.environ, MANPATH=str(unpacked / "usr/share/man"), MANWIDTH="100", MANPAGER="cat",
               LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
    found = subprocess.run(["man", "-w", "8", "tavi-monitoring"], env=env, capture_output=True, text=True)
    assert found.stdout.strip() == str(unpacked / MANUAL), found.stderr
    r = subprocess.run(["man", "--warnings", "8", "tavi-monitoring"], env=env, capture_output=True, text=True)
    assert r.returncode == 0 and r.stderr == "", r.stderr
    return r.stdout


def section(page, heading):
    m = re.search(r"^%s\n(.*?)(?=^\S)" % re.escape(heading), page, re.M | re.S)
    assert m, "no section %s in the manual" % heading
    return m.group(1)


def test_manual_has_every_section(manual):
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SECTIONS", "EXIT STATUS", "FILES",
                    "ENVIRONMENT", "EXAMPLES"):
        section(manual, heading)
    files = section(manual, "FILES")
    for path in ("/etc/prometheus/prometheus.yml", "/etc/grafana/provisioning", "/var/lib/grafana/dashboards",
                 "/usr/share/grafana/public", "/var/backups/tavi-monitoring", "/var/cache/tavi-monitoring"):
        assert path in files, path
    assert re.search(r"^\s+LANG$", section(manual, "ENVIRONMENT"), re.M)


def test_manual_lists_every_option_of_the_program(manual, unpacked):
    usage = subprocess.run([str(unpacked / "usr/sbin/tavi-monitoring"), "-h"], capture_output=True,
                           text=True).stderr
    options = re.findall(r"^  (-\S+)", usage, re.M)
    assert "-diff" in options and "-c" in options
    described = re.findall(r"^ {7}(-[\w-]+)", section(manual, "OPTIONS"), re.M)
    described += re.findall(r"^ {7}-\w+, (-[\w-]+)", section(manual, "OPTIONS"), re.M)
    assert sorted(described) == sorted(options + ["-h", "-help"])


def test_manual_exit_status_table_matches_the_readme(manual):
    readme = (SOURCE / "README.md").read_text()
    table = readme.split("### Exit status", 1)[1].split("A failed run", 1)[0]
    codes = re.findall(r"^\| (\d+) \|", table, re.M)
    assert codes
    rows = re.findall(r"^\s*│(\d+)\s*│", section(manual, "EXIT STATUS"), re.M)
    assert rows == codes
