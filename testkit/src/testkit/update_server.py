# SPDX-License-Identifier: GPL-3.0-or-later
"""A loopback web server for the update tests.

serve FOLDER [CERT KEY]: serves FOLDER on 127.0.0.1 at a free port and prints "port N". Besides
the files, /status/N answers HTTP N, /stall never answers, /redirect?to=URL sends on to URL,
/trickle?bytes=N&every=MS says N bytes and sends one every MS milliseconds. Each request's path
is added as a line to FOLDER/.requests.
"""
import os
import http.server
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        with open(os.path.join(self.directory, ".requests"), "a") as log:
            log.write(self.path + "\n")
        if url.path == "/trickle":
            query = urllib.parse.parse_qs(url.query)
            size = int(query.get("bytes", ["1000000"])[0])
            every = int(query.get("every", ["1000"])[0]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                for _ in range(size):
                    self.wfile.write(b"{")
                    self.wfile.flush()
                    time.sleep(every)
            except OSError:
                pass
            return
        if url.path.startswith("/status/"):
            self.send_response(int(url.path[len("/status/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/stall":
            time.sleep(60)
            return
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", urllib.parse.parse_qs(url.query)["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


def serve(folder, cert=None, key=None):
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port", server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    serve(*sys.argv[2:])
