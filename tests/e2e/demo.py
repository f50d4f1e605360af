"""Runs the main job in a sandbox and shows what it did (used by scripts/demo.sh)."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import world  # noqa: E402
from sandbox import Sandbox  # noqa: E402


def main():
    sb = Sandbox()
    try:
        world.everything(sb)
        for args in (["-version"], ["-ll", "trace", "-c", "npg", "-n", "127.0.0.1/32"]):
            print("$ tavi-monitoring " + " ".join(args), flush=True)
            r = sb.run(*args)
            sys.stdout.write(r.stdout)
            sys.stdout.write(r.stderr)
            print(f"[exit status {r.returncode}]\n", flush=True)
            if r.returncode != 0:
                return r.returncode
        print("systemctl calls:", *sb.systemctl_calls(), sep="\n  ")
        print("\nfiles written:")
        for root, _, files in sorted(os.walk(sb.root / "fs")):
            for f in sorted(files):
                print("  /" + os.path.relpath(os.path.join(root, f), sb.root / "fs"))
        return 0
    finally:
        sb.cleanup()


if __name__ == "__main__":
    sys.exit(main())
