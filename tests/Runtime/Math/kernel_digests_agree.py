#!/usr/bin/python3
"""Runs the kernel digest programs (the SSE2 build first, then the scalar builds) and fails on any
kernel whose digest differs from the SSE2 build's, naming the kernel and the builds."""
import subprocess
import sys


def digests(program):
    out = subprocess.run([program], check=True, capture_output=True, text=True, timeout=60).stdout
    table = {}
    for line in out.splitlines():
        name, value = line.split()
        table[name] = value
    return table


def main(programs):
    if len(programs) < 2:
        sys.exit("kernel_digests_agree: give the SSE2 build's digest program and at least one scalar build's")
    reference_program = programs[0]
    reference = digests(reference_program)
    if not reference:
        sys.exit(f"kernel_digests_agree: {reference_program} printed no kernel")
    failures = []
    for program in programs[1:]:
        table = digests(program)
        if table.keys() != reference.keys():
            failures.append(f"{program} ran other kernels: {sorted(table.keys() ^ reference.keys())}")
        for name, value in reference.items():
            if name in table and table[name] != value:
                failures.append(f"{name}: {reference_program} gives {value}, {program} gives {table[name]}")
        print(f"{program}: {len(table)} kernels compared with {reference_program}")
    if failures:
        sys.exit("kernel digests differ:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main(sys.argv[1:])
