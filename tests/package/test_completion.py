"""The packaged bash completion, called as bash calls it: the command line split into words the way
bash splits it (an "=" is a word of its own), the cursor in the last word."""
import subprocess

import pytest

from test_package import COMPLETION

OPTIONS = ["-c", "-u", "-ll", "-n", "-p", "-f", "-shard", "-remote-write", "-remote-write-user",
           "-remote-write-password-file", "-datasource", "-wait", "-settle", "-lock-wait", "-diff", "-status", "-o",
           "-notify", "-smtp", "-smtp-from", "-smtp-password-file", "-telegram-token-file", "-telegram-api",
           "-notify-heartbeat", "-notify-test", "-version", "-h", "-help"]
SECTIONS = ["node-exporter", "prometheus", "grafana"]
LEVELS = ["error", "warn", "info", "debug", "debugext", "trace", "skip"]

CASES = {
    "options": ([""], OPTIONS),
    "option prefix": (["-d"], ["-datasource", "-diff"]),
    "status": (["-st"], ["-status"]),
    "two dashes": (["--v"], ["--version"]),
    "section words": (["-c", ""], SECTIONS),
    "section word prefix": (["-u", "gr"], ["grafana"]),
    "two-dash option value": (["--c", "p"], ["prometheus"]),
    "after =": (["-c", "="], SECTIONS),
    "prefix after =": (["-u", "=", "no"], ["node-exporter"]),
    "list of sections": (["-c", "node-exporter,"], ["node-exporter,node-exporter", "node-exporter,prometheus",
                                                   "node-exporter,grafana"]),
    "last name of a list": (["-u", "=", "prometheus,gr"], ["prometheus,grafana"]),
    "levels": (["-ll", "de"], ["debug", "debugext"]),
    "report forms": (["-status", "-o", ""], ["text", "json"]),
    "report form after =": (["-o", "=", "j"], ["json"]),
    "time takes no word": (["-wait", ""], []),
    "after a length of time": (["--settle", "3s", "-d"], ["-datasource", "-diff"]),
    "network takes no word": (["-n", ""], []),
    "port takes no word": (["-p", ""], []),
    "after a value": (["-c", "npg", "-d"], ["-datasource", "-diff"]),
    "after a value given with =": (["-c", "=", "npg", "-l"], ["-ll", "-lock-wait"]),
    "lock wait takes no word": (["--lock-wait", ""], []),
    "store options": (["-rem"], ["-remote-write", "-remote-write-user", "-remote-write-password-file"]),
    "shard takes no word": (["-shard", ""], []),
    "after a store URL": (["-remote-write", "http://vm:8428/api/v1/write", "-remote-write-u"], ["-remote-write-user"]),
    "after a data source URL": (["-datasource", "=", "http://vm:8428", "-d"], ["-datasource", "-diff"]),
    "after a yes-or-no option": (["-diff", "-u", ""], SECTIONS),
    "yes-or-no option with =": (["-version", "=", "true", "-c", "g"], ["grafana"]),
    "destination kinds": (["-notify", ""], ["mailto:", "http://", "https://", "telegram:"]),
    "mail server": (["-smtp", ""], ["smtp://"]),
    "after a destination": (["-notify", "telegram:5", "-telegram-t"], ["-telegram-token-file"]),
    "a sender takes no word": (["-smtp-from", ""], []),
    "heartbeat takes no word": (["-notify-heartbeat", "="], []),
    "the notify options": (["-noti"], ["-notify", "-notify-heartbeat", "-notify-test"]),
    "parsing stopped at an argument": (["target", "-"], []),
    "parsing stopped at --": (["--", "-"], []),
}


def complete(script, words, cwd):
    """COMPREPLY of the completion function for the command line tavi-monitoring WORDS..."""
    program = r'''
source "$1"; shift
COMP_WORDS=(tavi-monitoring "$@")
COMP_CWORD=$#
_tavi_monitoring
printf '%s\n' "${COMPREPLY[@]}"
'''
    r = subprocess.run(["bash", "-c", program, "complete", str(script)] + words, cwd=cwd,
                       env={"PATH": "/usr/bin:/bin"}, capture_output=True, text=True)
    assert r.returncode == 0 and r.stderr == "", r.stderr
    return [w for w in r.stdout.split("\n") if w]


@pytest.mark.parametrize("words,expected", CASES.values(), ids=list(CASES))
def test_completion_offers(unpacked, tmp_path, words, expected):
    assert complete(unpacked / COMPLETION, words, tmp_path) == expected


def test_settings_file_is_completed_as_a_file_name(unpacked, tmp_path):
    (tmp_path / "targets.list").write_text("127.0.0.1/32\n")
    (tmp_path / "other").mkdir()
    assert complete(unpacked / COMPLETION, ["-f", "tar"], tmp_path) == ["targets.list"]
    assert complete(unpacked / COMPLETION, ["-f", "=", "o"], tmp_path) == ["other"]
    assert complete(unpacked / COMPLETION, ["-remote-write-password-file", "tar"], tmp_path) == ["targets.list"]


def test_secret_files_are_completed_as_file_names(unpacked, tmp_path):
    (tmp_path / "smtp-password").write_text("x")
    (tmp_path / "bot-token").write_text("1:a")
    assert complete(unpacked / COMPLETION, ["-smtp-password-file", "smtp"], tmp_path) == ["smtp-password"]
    assert complete(unpacked / COMPLETION, ["--telegram-token-file", "=", "bot"], tmp_path) == ["bot-token"]


def test_completion_is_registered_for_the_program(unpacked):
    r = subprocess.run(["bash", "-c", 'source "$1" && complete -p tavi-monitoring', "x",
                        str(unpacked / COMPLETION)], capture_output=True, text=True)
    assert r.stdout.strip() == "complete -F _tavi_monitoring tavi-monitoring", r.stderr
