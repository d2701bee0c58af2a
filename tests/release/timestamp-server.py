#!/usr/bin/env python3
"""An RFC 3161 time-stamp server on the loopback interface, for the release
test: it answers each query with `openssl ts -reply` and the test's
time-stamping key, or with --silent takes each connection and never answers.

    timestamp-server.py --parent PID --config TSA.CNF PORT_FILE
    timestamp-server.py --parent PID --silent PORT_FILE

It listens on a free port, which it writes to PORT_FILE, counts the
connections it took in PORT_FILE.connections, and ends by itself once the
process --parent names has ended, so that a test that stops half-way leaves
no server behind.
"""
import argparse
import http.server
import os
import socket
import subprocess
import tempfile
import threading
import time


def count_connection(port_file):
    with open(port_file + ".connections", "a") as f:
        f.write("connection\n")


class Stamper(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        count_connection(self.server.port_file)
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "query"), "wb") as f:
                f.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", self.server.config,
                 "-queryfile", os.path.join(work, "query"), "-out", os.path.join(work, "reply")],
                capture_output=True)
            if done.returncode != 0:
                self.send_error(500, done.stderr.decode(errors="replace")[:200])
                return
            with open(os.path.join(work, "reply"), "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def serve_silently(listener, port_file):
    held = []  # open, never answered
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        count_connection(port_file)


def end_with(parent):
    while True:
        time.sleep(1)
        try:
            os.kill(parent, 0)
        except ProcessLookupError:
            os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--parent", type=int, required=True)
    parser.add_argument("port_file")
    options = parser.parse_args()
    threading.Thread(target=end_with, args=[options.parent], daemon=True).start()

    if options.silent:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        port = listener.getsockname()[1]
    else:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Stamper)
        server.config, server.port_file = options.config, options.port_file
        port = server.server_address[1]
    with open(options.port_file + ".part", "w") as f:
        f.write(f"{port}\n")
    os.replace(options.port_file + ".part", options.port_file)  # whole when seen
    if options.silent:
        serve_silently(listener, options.port_file)
    else:
        server.serve_forever()


if __name__ == "__main__":
    main()
