#!/usr/bin/env python3
"""Stand-in for the catalogue query service, for the tests.

Listens on 127.0.0.1 on a port of the system's choosing and writes that
port to --portfile once it listens.  Every request line is appended to
--log, decoded ("%20" back to a blank).  Answers by the request's
"-source=": Tycho-2 ("I/259/TYC2") with the text of --tycho, USNO-B1.0
("USNO-B1...") with the text of --usno, each file read afresh for every
request (a test may change the answer between two runs).  With --fail every request gets an
error answer whose first word holds "***" in its characters 2 to 4.
Stopped by a signal to its process.
"""
import argparse
import http.server
import os
import signal
import sys
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--portfile", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--tycho", default="")
    ap.add_argument("--usno", default="")
    ap.add_argument("--fail", action="store_true")
    args = ap.parse_args()

    def read(path):
        if not path:
            return b""
        with open(path, "rb") as f:
            return f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(args.log, "a") as log:
                log.write(urllib.parse.unquote(self.requestline) + "\n")
            query = urllib.parse.unquote(self.path)
            source = ""
            if "-source=" in query:
                source = query.split("-source=", 1)[1].split("&", 1)[0]
            if args.fail:
                body = b" ***  service unavailable\n"
            elif source.startswith("I/259/TYC2"):
                body = read(args.tycho)
            elif source.startswith("USNO-B1"):
                body = read(args.usno)
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    tmp = args.portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]) + "\n")
    os.rename(tmp, args.portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
