#!/usr/bin/python3
"""Loads a trial backend as a large Global Contact List upload does and prints the figures: people
uploaded a second, the slowest chunk, the quick import's preview and the staging list's read, and
how long /health (and a small read, the contact lists) took to answer in each of those phases (the
program counts the backend offline when a probe takes longer than 4 s).

    tools/trial_backend/load_person_upload.py BACKEND [--people 100000] [--chunk 500] [--reads 3]

BACKEND is the kelvanto_trial_backend program; it is started on a free port with the seed beside
this script and stopped at the end. Nothing else is needed: the people are made up here.
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.request

SEED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seed")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(base, method, path, body=None, timeout=600):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    started = time.monotonic()
    with urllib.request.urlopen(request, timeout=timeout) as reply:
        payload = reply.read()
    return time.monotonic() - started, payload


def person(i):
    # About 20 people a domain, as a trade-show or bought list has them.
    domain = "firm%05d.example" % (i // 20)
    return {"fullName": "Person %06d" % i, "organisation": "Firm %05d Ltd" % (i // 20),
            "position": "Buyer", "emailWork": "person%06d@%s" % (i, domain)}


class Prober:
    """Asks PATH every quarter of a second on a thread of its own and files each answer's time
    under the phase named when it was asked."""

    def __init__(self, base, path):
        self.base, self.path = base, path
        self.phase = None
        self.times = {}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.stop.is_set():
            phase = self.phase
            try:
                took, _ = call(self.base, "GET", self.path, timeout=30)
            except OSError:
                took = 30.0
            if phase:
                self.times.setdefault(phase, []).append(took)
            self.stop.wait(0.25)

    def line(self, phase):
        t = sorted(self.times.get(phase, []))
        if not t:
            return "%-14s no probe answered in this phase" % self.path
        return ("%-14s %3d probes, median %.3f s, slowest %.3f s, %d over 4 s"
                % (self.path, len(t), t[len(t) // 2], t[-1], sum(1 for p in t if p > 4)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("backend")
    parser.add_argument("--people", type=int, default=100000)
    parser.add_argument("--chunk", type=int, default=500)
    parser.add_argument("--reads", type=int, default=3, help="reads of the whole staging list")
    args = parser.parse_args()

    port = free_port()
    server = subprocess.Popen([args.backend, "--port", str(port), "--seed", SEED],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    base = "http://127.0.0.1:%d" % port
    try:
        for _ in range(600):
            try:
                call(base, "GET", "/health", timeout=1)
                break
            except OSError:
                time.sleep(0.1)
        probers = [Prober(base, "/health"), Prober(base, "/contact-lists")]
        for p in probers:
            p.thread.start()

        def phase(name):
            for p in probers:
                p.phase = name

        phase("upload")
        started = time.monotonic()
        slowest = 0.0
        for first in range(0, args.people, args.chunk):
            rows = [person(i) for i in range(first, min(args.people, first + args.chunk))]
            took, _ = call(base, "POST", "/person-import/upload",
                           {"sourceFileName": "load.csv", "rows": rows})
            slowest = max(slowest, took)
        upload = time.monotonic() - started
        phase("preview")
        preview, body = call(base, "GET", "/person-import/quick-import/preview")
        phase("read")
        reads = []
        for _ in range(max(1, args.reads)):
            took, rows = call(base, "GET", "/person-import")
            reads.append(took)
        # The probes asked during the last read still count for it.
        time.sleep(0.5)
        phase(None)
        for p in probers:
            p.stop.set()
            p.thread.join()

        print("people uploaded:        %d in %.1f s (%.0f a second; slowest chunk of %d %.2f s)"
              % (args.people, upload, args.people / upload, args.chunk, slowest))
        print("quick import preview:   %.2f s (%s)" % (preview, body.decode()))
        print("staging list read:      %s s (%.1f MB, %d rows)"
              % (", ".join("%.2f" % r for r in reads), len(rows) / 1e6,
                 len(json.loads(rows)["rows"])))
        for name in ("upload", "preview", "read"):
            for p in probers:
                print("during the %-8s %s" % (name + ":", p.line(name)))
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
