#!/usr/bin/env python3
"""Peak resident memory of one program run, its own and not its children's.

Usage: peak_rss.py PROGRAM [ARG...]   prints "peak_rss_kb N" on standard error and exits with the
program's status. The program is traced only to stop it at its exit, when the kernel's
high-water mark (VmHWM) of its memory is final and still readable; the commands it starts are
not traced, so their memory does not count (getrusage's figure for children would be the
largest of them all).
"""
import ctypes
import os
import signal
import sys

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT, PTRACE_EVENT_EXIT = 0x40, 6

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def high_water_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pid = os.fork()
    if pid == 0:
        libc.ptrace(PTRACE_TRACEME, 0, None, None)
        os.execvp(sys.argv[1], sys.argv[1:])
    peak = None
    _, status = os.waitpid(pid, 0)  # stopped at its exec
    libc.ptrace(PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(PTRACE_O_TRACEEXIT))
    libc.ptrace(PTRACE_CONT, pid, None, None)
    while True:
        _, status = os.waitpid(pid, 0)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
        deliver = 0
        if status >> 8 == (signal.SIGTRAP | (PTRACE_EVENT_EXIT << 8)):
            peak = high_water_kb(pid)
        else:
            deliver = os.WSTOPSIG(status)  # its own signals (SIGCHLD of its commands) go on to it
        libc.ptrace(PTRACE_CONT, pid, None, ctypes.c_void_p(deliver))
    print(f"peak_rss_kb {peak}", file=sys.stderr)
    sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


if __name__ == "__main__":
    main()
