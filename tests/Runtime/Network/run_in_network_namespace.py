#!/usr/bin/python3
"""Runs a test program in a private network namespace with its loopback up and ICMP datagram
sockets open to every group, as the ping and address tests need. The host's ping_group_range
("1 0") refuses such sockets even to root, so the namespace is required: when it cannot be made,
this fails loudly instead of skipping."""

import os
import subprocess
import sys

program = sys.argv[1:]
setup = ("ip link set lo up && echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range && "
         "ZENTRO_NETWORK_NAMESPACE=1 exec \"$@\"")
try:
    run = subprocess.run(["unshare", "-n", "--", "sh", "-c", setup, "sh"] + program, timeout=120)
except (OSError, subprocess.TimeoutExpired) as error:
    print("cannot run the test in a private network namespace: %s" % error)
    sys.exit(1)
if run.returncode != 0:
    print("the test in its private network namespace failed (exit %d); unshare -n needs CAP_SYS_ADMIN"
          % run.returncode)
sys.exit(run.returncode)
