"""The HTTPS command server (standard library)."""

import logging
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log = logging.getLogger("dataserver")

MAX_BODY = 1 << 16


class _Handler(BaseHTTPRequestHandler):
    server_version = "ZR45Datenserver"
    sys_version = ""
    protocol_version = "HTTP/1.1"
    timeout = 60

    def setup(self):
        # The handshake runs here, in the request's thread, so a peer that
        # never completes it holds up no other client.
        self.request.settimeout(self.timeout)
        self.request.do_handshake()
        super().setup()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            self._send(413, "")
            return
        if length:
            self.rfile.read(length)  # the commands carry no body
        reply = self.server.commands.run(self.path)
        if reply is None:
            self._send(404, "")
        else:
            self._send(200, reply)

    def _send(self, code, text):
        body = text.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        # Queries carry company passwords: only the path is logged.
        log.debug("%s %s", self.address_string(), self.path.partition("?")[0])

    def log_request(self, code="-", size="-"):
        log.debug("%s %s -> %s", self.address_string(), self.path.partition("?")[0], code)


class _Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        log.info("request from %s failed", client_address[0], exc_info=log.isEnabledFor(logging.DEBUG))


class HttpsServer:
    def __init__(self, host, port, commands, cert_path, key_path):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(cert_path, key_path)
        self.httpd = _Server((host, port), _Handler)
        self.httpd.daemon_threads = True
        self.httpd.commands = commands
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True,
                                                do_handshake_on_connect=False)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever,
                                       kwargs={"poll_interval": 0.2}, name="https", daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=10)
