#!/usr/bin/env python3
"""Loopback HTTP server for the HTTP client tests.

http_echo.py [CERT KEY]  -- with a certificate and key it speaks HTTPS

Prints its port once it accepts connections.
  GET /hello        200, a small text body and the header X-Test: yes
  GET /slow         answers after 5 seconds
  GET /echo...      200, JSON of the request (method, path, headers)
  GET /trickle?n=N&ms=M   200, a body of N bytes announced, sent one byte every M ms
  GET /big?n=N[&length=0] 200, a body of N bytes, with its length announced (or, with
                    length=0, none: the body ends when the connection closes)
  POST anything     201, JSON of the request (method, path, headers, body as Latin-1)
  anything else     404
"""
import http.server
import json
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, ctype="text/plain", extra=()):
        data = body.encode("latin-1")
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def request_json(self, body=None):
        record = {"method": self.command, "path": self.path, "headers": dict(self.headers)}
        if body is not None:
            record["body"] = body.decode("latin-1")
        return json.dumps(record)

    def do_GET(self):
        if self.path == "/hello":
            self.reply(200, "hello from the loopback", extra=[("X-Test", "yes")])
        elif self.path.startswith("/slow"):
            time.sleep(5)
            self.reply(200, "late")
        elif self.path.startswith("/trickle") or self.path.startswith("/big"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            n = int(query.get("n", ["0"])[0])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if query.get("length", ["1"])[0] == "0":
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(n))
            self.end_headers()
            try:
                if self.path.startswith("/trickle"):
                    for _ in range(n):
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        time.sleep(int(query.get("ms", ["1000"])[0]) / 1000)
                else:
                    block = b"x" * 65536
                    while n > 0:
                        self.wfile.write(block[:n])
                        n -= len(block)
            except OSError:  # the client gave up
                self.close_connection = True
        elif self.path.startswith("/echo"):
            self.reply(200, self.request_json(), "application/json")
        else:
            self.reply(404, "not here")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.reply(201, self.request_json(body), "application/json")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 2:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
