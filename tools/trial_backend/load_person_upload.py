#!/usr/bin/python3
"""Loads a trial backend as a large Global Contact List upload does and prints the figures: people
uploaded a second, the slowest chunk, the quick import's preview and the staging list's read, and
how long /health took to answer while all this went on (the program counts the backend offline
when a probe takes longer than 4 s).

    tools/trial_backend/load_person_upload.py BACKEND [--people 100000] [--chunk 500]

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("backend")
    parser.add_argument("--people", type=int, default=100000)
    parser.add_argument("--chunk", type=int, default=500)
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
        probes = []
        stop = threading.Event()

        def probe():
            while not stop.is_set():
                try:
                    took, _ = call(base, "GET", "/health", timeout=30)
                except OSError:
                    took = 30.0
                probes.append(took)
                stop.wait(0.25)

        watcher = threading.Thread(target=probe)
        watcher.start()

        started = time.monotonic()
        slowest = 0.0
        for first in range(0, args.people, args.chunk):
            rows = [person(i) for i in range(first, min(args.people, first + args.chunk))]
            took, _ = call(base, "POST", "/person-import/upload",
                           {"sourceFileName": "load.csv", "rows": rows})
            slowest = max(slowest, took)
        upload = time.monotonic() - started
        preview, body = call(base, "GET", "/person-import/quick-import/preview")
        listing, rows = call(base, "GET", "/person-import")
        stop.set()
        watcher.join()

        print("people uploaded:        %d in %.1f s (%.0f a second; slowest chunk of %d %.2f s)"
              % (args.people, upload, args.people / upload, args.chunk, slowest))
        print("quick import preview:   %.2f s (%s)" % (preview, body.decode()))
        print("staging list read:      %.2f s (%.1f MB)" % (listing, len(rows) / 1e6))
        probes.sort()
        print("/health while loaded:   %d probes, median %.3f s, slowest %.3f s, %d over 4 s"
              % (len(probes), probes[len(probes) // 2], probes[-1], sum(1 for p in probes if p > 4)))
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
