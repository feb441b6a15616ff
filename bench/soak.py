#!/usr/bin/env python3
"""Wears the site down on purpose and reports what it cost.

  bench/soak.py [--build DIR] [--seconds 180] [--connections 256]
  bench/soak.py --heads [--build DIR] [--count 300] [--kib 1000]

The soak starts DIR/mirel-site (release mode) on a copy of the example root and
keeps CONNECTIONS keep-alive connections busy on the four public pages for
SECONDS (the load generator DIR/bench/loadgen), while malformed requests
(framing attacks, oversized heads and bodies, garbage, heads that never end)
arrive on connections of their own. It prints the errors, the p99 latency, and
the server's resident memory, threads and open files before, at most during,
and after.

--heads parks COUNT connections each holding KIB KiB of a request head that
never ends, and prints the server's resident memory before, while they are
held, and after they close.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = ["/", "/albums", "/albums/sola-mira/sola-mira", "/sola-mira"]

# Each is sent on a connection of its own; the server must answer 4xx/5xx or
# close, and keep serving everyone else.
MALFORMED = [
    b"GET / HTTP/1.1\r\n\r\n",  # no Host
    b"GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n",
    b"POST /preorder HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    b"POST /preorder HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
    b"POST /preorder/webhook HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1100 << 10) + b"\r\n\r\n",
    b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\x00" * 64,  # a TLS hello
    b"GET /%ZZ HTTP/1.1\r\nHost: x\r\n\r\n",
    b"BREW / HTCPCP/1.0\r\n\r\n",
]
# Left to the head limit, on a thread of its own: each waits for the close.
NEVER_ENDING = [b"GET / HTTP/1.1\r\nHost: x\r\nX-Slow: never ends"]


def proc_figures(pid):
    status = open(f"/proc/{pid}/status").read()
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    rss_mib = int(fields["VmRSS"].split()[0]) / 1024
    threads = int(fields["Threads"])
    files = len(os.listdir(f"/proc/{pid}/fd"))
    return rss_mib, threads, files


def start_site(build, work):
    root = os.path.join(work, "root")
    shutil.copytree(os.path.join(REPO, "site"), root)
    for leftover in ("data/db/data.db", "run/mirel.sock"):
        path = os.path.join(root, leftover)
        if os.path.exists(path):
            os.remove(path)
    os.makedirs(os.path.join(root, "run"), exist_ok=True)
    env = dict(os.environ, MIREL_MODE="release")
    site = subprocess.Popen([os.path.join(build, "mirel-site"), root], env=env,
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "site.err"), "w"))
    sock = os.path.join(root, "run", "mirel.sock")
    for _ in range(200):
        if os.path.exists(sock):
            try:
                with socket.socket(socket.AF_UNIX) as probe:
                    probe.connect(sock)
                    break
            except OSError:
                pass
        time.sleep(0.05)
    else:
        sys.exit("soak: the site did not start; see " + os.path.join(work, "site.err"))
    return site, sock


def malformed_loop(sock, stop, counts, requests):
    i = 0
    while not stop.is_set():
        request = requests[i % len(requests)]
        i += 1
        try:
            with socket.socket(socket.AF_UNIX) as conn:
                conn.settimeout(60)
                conn.connect(sock)
                conn.sendall(request)
                answer = conn.recv(64)
            status = answer[9:12].decode("ascii", "replace") if answer.startswith(b"HTTP/1.1 ") else "closed"
        except OSError as error:
            status = type(error).__name__
        counts[status] = counts.get(status, 0) + 1
        time.sleep(0.02)


def soak(args):
    work = tempfile.mkdtemp(prefix="mirel-soak-")
    site, sock = start_site(args.build, work)
    try:
        loadgen = os.path.join(args.build, "bench", "loadgen")
        for page in PAGES:  # warm: each page rendered once
            subprocess.run([loadgen, "--unix", sock, "--path", page, "-c", "1", "-t", "1", "-d", "0.2"],
                           check=True, capture_output=True)
        before = proc_figures(site.pid)
        stop = threading.Event()
        counts, slow_counts = {}, {}
        attackers = [threading.Thread(target=malformed_loop, args=(sock, stop, counts, MALFORMED)),
                     threading.Thread(target=malformed_loop, args=(sock, stop, slow_counts, NEVER_ENDING))]
        for attacker in attackers:
            attacker.start()
        per_page = max(1, args.connections // len(PAGES))
        loads = [subprocess.Popen([loadgen, "--unix", sock, "--path", page, "-c", str(per_page), "-t", "2",
                                   "-d", str(args.seconds), "-w", "500"], stdout=subprocess.PIPE, text=True)
                 for page in PAGES]
        peak = before
        while any(load.poll() is None for load in loads):
            now = proc_figures(site.pid)
            peak = tuple(max(a, b) for a, b in zip(peak, now))
            time.sleep(1)
        stop.set()
        for attacker in attackers:
            attacker.join()
        results = [load.stdout.read().strip() for load in loads]
        time.sleep(2)
        after = proc_figures(site.pid)
        print(f"soak: {args.connections} keep-alive connections on {len(PAGES)} pages for {args.seconds} s")
        for page, result in zip(PAGES, results):
            print(f"  {page:32} {result}")
        print("  malformed requests by answer: " + ", ".join(f"{k}={v}" for k, v in sorted(counts.items())))
        print("  never-ending heads by answer: " + ", ".join(f"{k}={v}" for k, v in sorted(slow_counts.items())))
        for name, figures in (("before", before), ("peak", peak), ("after", after)):
            print(f"  {name:6} resident {figures[0]:.1f} MiB, threads {figures[1]}, open files {figures[2]}")
        print("  site still running: " + ("yes" if site.poll() is None else "NO"))
    finally:
        site.send_signal(signal.SIGINT)
        site.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


def heads(args):
    work = tempfile.mkdtemp(prefix="mirel-heads-")
    site, sock = start_site(args.build, work)
    try:
        before = proc_figures(site.pid)
        head = b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (args.kib << 10)
        conns, refused = [], 0
        for _ in range(args.count):
            conn = socket.socket(socket.AF_UNIX)
            conn.connect(sock)
            conn.settimeout(5)
            try:
                conn.sendall(head)
            except OSError:
                refused += 1
            conns.append(conn)
        time.sleep(2)
        during = proc_figures(site.pid)
        for conn in conns:
            conn.close()
        time.sleep(2)
        after = proc_figures(site.pid)
        print(f"heads: {args.count} connections x {args.kib} KiB of unfinished head ({refused} sends failed)")
        for name, figures in (("before", before), ("during", during), ("after", after)):
            print(f"  {name:6} resident {figures[0]:.1f} MiB, threads {figures[1]}, open files {figures[2]}")
    finally:
        site.send_signal(signal.SIGINT)
        site.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--seconds", type=int, default=180)
    parser.add_argument("--connections", type=int, default=256)
    parser.add_argument("--heads", action="store_true")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--kib", type=int, default=1000)
    args = parser.parse_args()
    heads(args) if args.heads else soak(args)


if __name__ == "__main__":
    main()
