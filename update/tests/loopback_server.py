#!/usr/bin/env python3
"""Loopback HTTP server for the update checker's tests.

Usage: loopback_server.py ROOT
Listens on 127.0.0.1 on a port the system picks, prints that port on one line and serves:
  /files/<name>                      a file of ROOT with Content-Length
  /chunked/<name>                    a file of ROOT in chunked encoding
  /status/<code>                     an error page with that status
  /short                             announces 100000 bytes, sends 1000 and closes
  /endless                           chunked data that never ends
  /redirect?to=<url>                 302 to the given URL
  /silent                            reads the request and does not answer for 300 s
  /slowsig/<name>                    a file of ROOT with Content-Length; <name> ending in
                                     ".sig" is /silent
  /throttle/<size>/<chunk>/<ms>/<0|1>/<name>
                                     <size> bytes in pieces of <chunk> with <ms> between
                                     them, chunked when the fourth field is 1 (a
                                     <name> ending in ".sig" is not found)
It ends when its standard input closes, so a test that dies leaves no server behind.
"""
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.realpath(sys.argv[1])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_plain(self, code, body, headers=()):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def start_chunked(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()

    def write_chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def read_file(self, name):
        path = os.path.realpath(os.path.join(ROOT, name))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def handle(self):
        # A client that gives up (an abort, a limit, a refused redirect) may reset the
        # connection at any point, also while the next request line is awaited.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        self.route()

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        parts = [urllib.parse.unquote(p) for p in url.path.split("/")[1:]]
        query = urllib.parse.parse_qs(url.query)
        head = parts[0] if parts else ""
        if head in ("files", "chunked") and len(parts) >= 2:
            data = self.read_file("/".join(parts[1:]))
            if data is None:
                self.send_plain(404, b"not found\n")
            elif head == "files":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            else:
                self.start_chunked()
                for i in range(0, len(data), 7):
                    self.write_chunk(data[i:i + 7])
                self.write_chunk(b"")
        elif head == "status" and len(parts) == 2:
            self.send_plain(int(parts[1]), b"<html>error page</html>\n")
        elif head == "short":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
        elif head == "endless":
            self.start_chunked()
            piece = b"<win_version>" * 1024
            while True:
                self.write_chunk(piece)
        elif head == "redirect":
            self.send_plain(302, b"moved\n", [("Location", query["to"][0])])
        elif head == "silent" or (head == "slowsig" and parts[-1].endswith(".sig")):
            # Longer than any limit a test waits for, so that only the limit ends it.
            time.sleep(300)
            self.close_connection = True
        elif head == "slowsig" and len(parts) == 2:
            data = self.read_file(parts[1])
            if data is None:
                self.send_plain(404, b"not found\n")
            else:
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
        elif head == "throttle" and len(parts) >= 6 and parts[-1].endswith(".sig"):
            self.send_plain(404, b"not found\n")
        elif head == "throttle" and len(parts) >= 6:
            size, chunk, delay, chunked = (int(p) for p in parts[1:5])
            if chunked:
                self.start_chunked()
            else:
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
            sent = 0
            while sent < size:
                piece = b"y" * min(chunk, size - sent)
                if chunked:
                    self.write_chunk(piece)
                else:
                    self.wfile.write(piece)
                    self.wfile.flush()
                sent += len(piece)
                if sent < size:
                    time.sleep(delay / 1000.0)
            if chunked:
                self.write_chunk(b"")
        else:
            self.send_plain(404, b"not found\n")


def exit_when_parent_goes():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=exit_when_parent_goes, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
