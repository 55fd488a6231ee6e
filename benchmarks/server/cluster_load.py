#!/usr/bin/env python3
"""Loads for benchmarks/server/cluster.sh, through the balancer on loopback.

    cluster_load.py submit PORT FOLDER THREADS
        posts every tape of FOLDER once (each a new game), from THREADS threads;
        prints "games/s p50-ms p99-ms failed"
    cluster_load.py steady PORT FOLDER SECONDS PID SIGNAL
        reads and submissions from 6 threads for SECONDS, sending SIGNAL to PID
        a third of the way in; prints "answered failed acknowledged-ids"
    cluster_load.py show PORT FOLDER SERVERPORT...
        posts each tape of FOLDER and reads every server's table at once after
        its 201 until each holds it; prints the milliseconds from the 201 to the
        last server's answer holding it (max, median) and the reads that missed it
"""
import http.client
import json
import os
import signal
import statistics
import sys
import threading
import time


def tapes_of(folder):
    return [open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))]


def post(connection, tape):
    connection.request("POST", "/api/games", tape, {"Content-Type": "application/x-brixfall-replay"})
    answer = connection.getresponse()
    return answer.status, answer.read()


def table_ids(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", "/api/tables?limit=100")
    body = json.loads(connection.getresponse().read())
    connection.close()
    return {entry["id"] for entry in body["entries"]}


def submit(port, folder, threads):
    tapes = tapes_of(folder)
    times, failed, lock = [], [0], threading.Lock()
    next_tape = iter(range(len(tapes)))

    def send():
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        while True:
            with lock:
                index = next(next_tape, None)
            if index is None:
                return
            start = time.monotonic()
            try:
                status, _ = post(connection, tapes[index])
            except OSError:
                status = 0
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            with lock:
                times.append(time.monotonic() - start)
                failed[0] += status not in (200, 201)

    start = time.monotonic()
    workers = [threading.Thread(target=send) for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    elapsed = time.monotonic() - start
    times.sort()
    print("%d %.2f %.2f %d" % (len(times) / elapsed, times[len(times) // 2] * 1000,
                                times[int(len(times) * 0.99)] * 1000, failed[0]))


def steady(port, folder, seconds, pid, signal_name):
    tapes = tapes_of(folder)
    end = time.monotonic() + seconds
    answered, failed, acknowledged, lock = [0], [0], set(), threading.Lock()
    next_tape = iter(range(1 << 30))

    def work(reading):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        while time.monotonic() < end:
            try:
                if reading:
                    connection.request("GET", "/api/tables?limit=5")
                    answer = connection.getresponse()
                    answer.read()
                    good = answer.status == 200
                else:
                    with lock:
                        tape = tapes[next(next_tape) % len(tapes)]
                    status, body = post(connection, tape)
                    good = status in (200, 201)
                    if good:
                        with lock:
                            acknowledged.add(json.loads(body)["entry"]["id"])
            except OSError:
                good = False
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            with lock:
                answered[0] += 1
                failed[0] += not good
            time.sleep(0.01)

    workers = [threading.Thread(target=work, args=(i < 4,)) for i in range(6)]
    for worker in workers:
        worker.start()
    time.sleep(seconds / 3)
    os.kill(pid, getattr(signal, signal_name))
    for worker in workers:
        worker.join()
    print(answered[0], failed[0], " ".join(str(i) for i in sorted(acknowledged)))


def show(port, folder, servers):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    delays, missed = [], 0
    for tape in tapes_of(folder):
        status, body = post(connection, tape)
        if status != 201:
            continue
        acknowledged = time.monotonic()
        game = json.loads(body)["entry"]["id"]
        waiting = set(servers)
        while waiting and time.monotonic() - acknowledged < 10:
            for server in sorted(waiting):
                if game in table_ids(server):
                    waiting.discard(server)
                else:
                    missed += 1
        delays.append((time.monotonic() - acknowledged) * 1000)
    print("%.2f %.2f %d" % (max(delays), statistics.median(delays), missed))


if __name__ == "__main__":
    what, port = sys.argv[1], int(sys.argv[2])
    if what == "submit":
        submit(port, sys.argv[3], int(sys.argv[4]))
    elif what == "steady":
        steady(port, sys.argv[3], float(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
    else:
        show(port, sys.argv[3], [int(p) for p in sys.argv[4:]])
