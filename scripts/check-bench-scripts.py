"""The benchmark scripts that are not compiled still work as far as can be told without running
them: every Python script imports (each keeps its work behind __main__), so a name it takes from
another script or from the end-to-end helpers is still there, and every shell script parses.

Usage: python3 scripts/check-bench-scripts.py SCRIPT...
"""
import importlib.util
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # nothing lands in the source tree
failed = []
for path in map(Path, sys.argv[1:]):
    if path.suffix == ".sh":
        r = subprocess.run(["bash", "-n", str(path)], capture_output=True, text=True)
        if r.returncode != 0:
            failed.append(f"{path}: {r.stderr.strip()}")
        continue
    # The scripts import each other by their bare names, as when run from bench/.
    sys.path.insert(0, str(path.parent))
    spec = importlib.util.spec_from_file_location(f"bench_{path.stem}", path)
    try:
        spec.loader.exec_module(importlib.util.module_from_spec(spec))
    except Exception as e:  # noqa: BLE001 - any failure to import is the finding
        failed.append(f"{path}: {type(e).__name__}: {e}")
for line in failed:
    print(line, file=sys.stderr)
sys.exit(1 if failed else 0)
