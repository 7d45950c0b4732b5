#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater's tests.

Usage: update_server.py ROOT CERT KEY PORT_FILE LOG_FILE [CERT KEY]...

Serves the files under ROOT. A file NAME.location beside the requested path
makes the answer a 302 redirect to its text ("{port}" becomes the server's
port, "{http_port}" the port of the same files served over plain HTTP, which
no request of the updater may reach). A file NAME.size holding a number N
(and optionally a second number L) makes the answer N bytes streamed without
a Content-Length, the connection's end ending them (or announced as L bytes
long): a body past any bound without a file that big. A file NAME.slow
holding "COUNT BYTES SECONDS" makes the answer COUNT chunks of BYTES bytes,
announced in full, with a pause of SECONDS before each: a server slower than
a transfer may be. A file NAME.next takes the
place of NAME once NAME has been served (a release that changes after the
first look-up). Every request is logged as
"path<TAB>user agent<TAB>accept" lines. Each further CERT KEY pair serves the
same files over HTTPS on a port of its own with that certificate. The ports
(chosen by the system: HTTPS, HTTP, then one for each further pair) are
written to PORT_FILE once the servers listen.
"""
import http.server
import os
import ssl
import sys
import threading
import time

root, cert, key, port_file, log_file = sys.argv[1:6]
more_certificates = sys.argv[6:]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log_file, "a") as log:
            log.write("%s\t%s\t%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                        self.headers.get("Accept", "")))
        path = os.path.join(root, self.path.split("?")[0].lstrip("/"))
        if os.path.isfile(path + ".location"):
            with open(path + ".location") as f:
                target = f.read().strip().replace("{port}", str(server.server_port))
                target = target.replace("{http_port}", str(plain.server_port))
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.isfile(path + ".size"):
            with open(path + ".size") as f:
                numbers = [int(n) for n in f.read().split()]
            self.send_response(200)
            if len(numbers) > 1:
                self.send_header("Content-Length", str(numbers[1]))
            self.end_headers()
            left = numbers[0]
            chunk = b"x" * (1 << 20)
            try:
                while left > 0:
                    self.wfile.write(chunk[:min(left, len(chunk))])
                    left -= min(left, len(chunk))
            except OSError:
                pass  # the client gave up, as it should
            self.close_connection = True
            return
        if os.path.isfile(path + ".slow"):
            with open(path + ".slow") as f:
                count, size, pause = f.read().split()
            count, size, pause = int(count), int(size), float(pause)
            self.send_response(200)
            self.send_header("Content-Length", str(count * size))
            self.end_headers()
            try:
                self.wfile.flush()
                for _ in range(count):
                    time.sleep(pause)
                    self.wfile.write(b"s" * size)
                    self.wfile.flush()
            except OSError:
                pass  # the client gave up, as it should
            self.close_connection = True
            return
        if not os.path.isfile(path):
            body = b"not here"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            body = f.read()
        if os.path.isfile(path + ".next"):
            os.replace(path + ".next", path)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def https_server(cert, key):
    served = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    served.socket = context.wrap_socket(served.socket, server_side=True)
    return served


plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=plain.serve_forever, daemon=True).start()
server = https_server(cert, key)
others = [https_server(c, k) for c, k in zip(more_certificates[0::2], more_certificates[1::2])]
for other in others:
    threading.Thread(target=other.serve_forever, daemon=True).start()
with open(port_file + ".part", "w") as f:
    f.write(" ".join(str(s.server_port) for s in [server, plain] + others))
os.rename(port_file + ".part", port_file)
server.serve_forever()
