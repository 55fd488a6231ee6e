#!/usr/bin/env python3
"""Floods brixfall-server with tapes that each need a whole check.

    flood.py PORT FOLDER SECONDS [THREADS]

Posts the tapes of FOLDER (made by server-forge-scores: each another game,
checked to its end and refused 422) from THREADS threads for SECONDS, then
prints how many were answered with each status.
"""
import collections
import http.client
import os
import sys
import threading
import time

port, folder, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
threads = int(sys.argv[4]) if len(sys.argv) > 4 else 8
tapes = [open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))]
statuses = collections.Counter()
lock = threading.Lock()
counter = iter(range(1, 1 << 30))
end = time.monotonic() + seconds


def send():
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    while time.monotonic() < end:
        with lock:
            tape = tapes[next(counter) % len(tapes)]
        try:
            connection.request("POST", "/api/games", tape,
                               {"Content-Type": "application/x-brixfall-replay"})
            response = connection.getresponse()
            response.read()
            status = response.status
        except (OSError, http.client.HTTPException):
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            status = "error"
        with lock:
            statuses[status] += 1


workers = [threading.Thread(target=send) for _ in range(threads)]
for worker in workers:
    worker.start()
for worker in workers:
    worker.join()
print(" ".join(f"{status}:{count}" for status, count in sorted(statuses.items(), key=str)))
