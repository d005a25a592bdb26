#!/usr/bin/python3
"""Two engine hosts on loopback: starts the network script test program twice, as the server and
as the client (ZENTRO_NET_HOST), which meet through a rendezvous file holding the server's port.
Both must pass; each run is bounded."""

import os
import subprocess
import sys
import tempfile

program = sys.argv[1]
with tempfile.TemporaryDirectory() as folder:
    rendezvous = os.path.join(folder, "port")
    runs = {}
    for role in ("server", "client"):
        environment = dict(os.environ, ZENTRO_NET_HOST=role, ZENTRO_NET_RENDEZVOUS=rendezvous)
        test = "TwoHostsServer" if role == "server" else "TwoHostsClient"
        runs[role] = subprocess.Popen([program, "--gtest_filter=*" + test], env=environment,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    failed = False
    for role, run in runs.items():
        try:
            output, _ = run.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            run.kill()
            output, _ = run.communicate()
            print("%s: timed out" % role)
            failed = True
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in output:
            print("%s failed (exit %s):\n%s" % (role, run.returncode, output))
            failed = True
    print("%d passed, %d failed" % ((0, 2) if failed else (2, 0)))
    sys.exit(1 if failed else 0)
