#!/usr/bin/env python3
"""Loopback attacks and loads for tools/measure/server-http.sh.

    http_attacks.py hold PORT SLOW IDLE SECONDS     SLOW connections trickling a head, IDLE silent
                                                    ones, each from its own 127.3.x.y, reopened when closed
    http_attacks.py bombs PORT KIND COUNT           COUNT requests of one kind: gzip, ranges, headers
    http_attacks.py submit PORT SECONDS TAPE...     4 senders posting the tapes: "N/s p50 p99" (ms)

Every connection goes to 127.0.0.1:PORT and ends by SECONDS or COUNT.
"""
import http.client
import selectors
import socket
import sys
import threading
import time
import zlib


def connect(port, source):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return s


def hold(port, slow, idle, seconds):
    sources = [f"127.3.{i // 250}.{i % 250 + 1}" for i in range(slow + idle)]
    head = b"GET /api/tables HTTP/1.1\r\nHost: w\r\nX-Pad: " + b"a" * 10000
    held = {}  # index -> (socket, bytes sent)
    selector = selectors.DefaultSelector()
    reopened = 0
    end = time.monotonic() + seconds

    def open_one(i):
        s = connect(port, sources[i])
        held[i] = [s, 0]
        selector.register(s, selectors.EVENT_READ, i)

    for i in range(slow + idle):
        open_one(i)
    while time.monotonic() < end:
        for key, _ in selector.select(timeout=1.0):
            i = key.data
            try:
                gone = not key.fileobj.recv(65536)
            except (BlockingIOError, InterruptedError):
                gone = False
            except OSError:
                gone = True
            if gone:
                selector.unregister(key.fileobj)
                key.fileobj.close()
                open_one(i)
                reopened += 1
        for i in range(slow):  # one byte a second each
            s, at = held[i]
            try:
                s.send(head[at:at + 1])
                held[i][1] = at + 1
            except OSError:
                pass
    print(f"held {slow} slow and {idle} idle for {seconds}s, reopened {reopened} closed by the server")


def bombs(port, kind, count):
    if kind == "gzip":
        body = zlib.compress(b"\0" * (64 << 20), 9)
        request = (b"POST /api/games HTTP/1.1\r\nHost: w\r\nContent-Type: application/x-brixfall-replay\r\n"
                   b"Content-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(body)) + body
    elif kind == "ranges":
        request = b"GET /world HTTP/1.1\r\nHost: w\r\nRange: bytes=0-" + b",0-" * 2600 + b"\r\n\r\n"
    else:
        request = b"GET /api/tables HTTP/1.1\r\nHost: w\r\n" + b"X-a: b\r\n" * 1000000 + b"\r\n"
    statuses = {}
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        try:
            s.sendall(request)
        except OSError:
            pass
        try:
            answer = s.recv(64)
            status = answer[9:12].decode() if answer else "closed"
        except OSError:
            status = "reset"
        statuses[status] = statuses.get(status, 0) + 1
        s.close()
    print(f"{kind} x{count}: " + " ".join(f"{k}:{v}" for k, v in sorted(statuses.items())))


def submit(port, seconds, tapes):
    bodies = [open(t, "rb").read() for t in tapes]
    times, lock = [], threading.Lock()
    end = time.monotonic() + seconds

    def sender(n):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        k = n
        while time.monotonic() < end:
            start = time.monotonic()
            try:
                c.request("POST", "/api/games", bodies[k % len(bodies)],
                          {"Content-Type": "application/x-brixfall-replay"})
                r = c.getresponse()
                r.read()
                ok = r.status in (200, 201)
            except (OSError, http.client.HTTPException):
                c.close()
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                ok = False
            k += 1
            if ok:
                with lock:
                    times.append(time.monotonic() - start)

    threads = [threading.Thread(target=sender, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    times.sort()
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000 if times else float("nan")
    print(f"{len(times) / seconds:.0f} {pick(0.5):.2f} {pick(0.99):.2f}")


if __name__ == "__main__":
    what, port = sys.argv[1], int(sys.argv[2])
    if what == "hold":
        hold(port, int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    elif what == "bombs":
        bombs(port, sys.argv[3], int(sys.argv[4]))
    else:
        submit(port, float(sys.argv[3]), sys.argv[4:])
