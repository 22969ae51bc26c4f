"""A TLS server that completes the handshake, reads the request and never
answers: the peer of the read time-out test.

Usage: silent_server.py READY_FILE CERT KEY. SIGTERM stops it."""

import os
import signal
import socket
import ssl
import sys
import threading

ready_file, cert, key = sys.argv[1:4]
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
held = []


def serve():
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
            tls = context.wrap_socket(conn, server_side=True)
            tls.recv(65536)
            held.append(tls)  # kept open, never answered
        except OSError:
            pass


threading.Thread(target=serve, daemon=True).start()
with open(ready_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.replace(ready_file + ".tmp", ready_file)
while not stop.wait(0.2):
    pass
