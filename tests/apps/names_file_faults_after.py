#!/usr/bin/env python3
"""Runs a program under ptrace and lets the system calls named happen, then
makes them report a failure all the same: the answer a network file system
may give to a request it carried out. strace's injection skips the call,
which cannot show this.

Usage: names_file_faults_after.py CALL[,CALL...] ERRNO PROGRAM [ARG...]

Each call whose name is given and that succeeded reports -ERRNO instead.
The exit status is the program's, or 128 + the signal that ended it.
Linux on x86-64 only; the program may be a 64-bit or a 32-bit one.
"""
import ctypes
import errno
import os
import signal
import sys

CALLS = {
    64: {"rename": 82, "renameat": 264, "renameat2": 316, "link": 86, "linkat": 265},
    32: {"rename": 38, "renameat": 302, "renameat2": 353, "link": 9, "linkat": 303},
}
PTRACE_TRACEME, PTRACE_PEEKUSER, PTRACE_POKEUSER, PTRACE_SYSCALL = 0, 3, 6, 24
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACESYSGOOD, PTRACE_O_EXITKILL = 1, 0x100000
RAX, ORIG_RAX = 10 * 8, 15 * 8  # offsets in struct user_regs_struct

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, addr=0, data=0):
    return libc.ptrace(request, pid, ctypes.c_void_p(addr), ctypes.c_void_p(data))


def bits_of(program):
    with open(program, "rb") as elf:
        return 32 if elf.read(5)[4] == 1 else 64


def main():
    names, error, program = sys.argv[1].split(","), getattr(errno, sys.argv[2]), sys.argv[3:]
    child = os.fork()
    if child == 0:
        ptrace(PTRACE_TRACEME, 0)
        os.execvp(program[0], program)
    os.waitpid(child, 0)  # stopped at its exec
    table = CALLS[bits_of(f"/proc/{child}/exe")]
    wanted = {table[name] for name in names}
    ptrace(PTRACE_SETOPTIONS, child, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)
    entering, number, deliver = True, -1, 0
    while True:
        ptrace(PTRACE_SYSCALL, child, 0, deliver)
        deliver = 0
        _, status = os.waitpid(child, 0)
        if os.WIFEXITED(status):
            return os.WEXITSTATUS(status)
        if os.WIFSIGNALED(status):
            return 128 + os.WTERMSIG(status)
        stop = os.WSTOPSIG(status)
        if stop != signal.SIGTRAP | 0x80:
            deliver = stop
            continue
        if entering:
            number = ptrace(PTRACE_PEEKUSER, child, ORIG_RAX) & 0xFFFFFFFF
        elif number in wanted and ptrace(PTRACE_PEEKUSER, child, RAX) == 0:
            ptrace(PTRACE_POKEUSER, child, RAX, (-error) & 0xFFFFFFFFFFFFFFFF)
        entering = not entering


sys.exit(main())
