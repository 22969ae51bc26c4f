"""Start and stop of the whole stand-in."""

import json
import logging
import os
import signal
import sys
import tempfile
import threading

from . import settings as settings_mod
from .commands import Commands
from .folderchange import FolderChange
from .ftpd import FtpServers
from .httpsd import HttpsServer
from .state import State
from .storage import Storage
from .tlscert import ensure_certificate

log = logging.getLogger("dataserver")


class DataServer:
    def __init__(self, settings):
        self.settings = settings
        os.makedirs(settings.data_dir, exist_ok=True)
        self.store = Storage(settings.data_dir)
        self.state = State(settings.data_dir)
        self.changes = FolderChange(self.state, self.store)
        # A copy or move cut off by a crash is settled before the leftovers
        # of the crash are cleared and before any client is served.
        self.changes.recover()
        self.store.prepare()
        cert, key = ensure_certificate(os.path.join(settings.data_dir, "tls"), settings.host)
        self.ftp = FtpServers(settings, self.store, cert, key)
        self.commands = Commands(self.state, self.store, self.changes, self.ftp.ports)
        self.https = HttpsServer(settings.host, settings.http_port, self.commands, cert, key)
        self.certificate = cert

    def start(self):
        self.ftp.start()
        self.https.start()
        log.info("listening on %s: https %d, ftp %s", self.settings.host, self.https.port,
                 " ".join(str(p) for p in self.ftp.ports))
        if self.settings.ready_file:
            self._write_ready_file()

    def _write_ready_file(self):
        info = {"host": self.settings.host, "http": self.https.port,
                "ftp": list(self.ftp.ports), "certificate": self.certificate,
                "pid": os.getpid()}
        folder = os.path.dirname(self.settings.ready_file)
        fd, tmp = tempfile.mkstemp(prefix=".ready-", dir=folder)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(info, f)
        os.replace(tmp, self.settings.ready_file)

    def stop(self):
        self.https.stop()
        self.ftp.stop()
        with self.state.lock:
            self.state.save()
        if self.settings.ready_file and os.path.exists(self.settings.ready_file):
            os.remove(self.settings.ready_file)
        log.info("stopped")


def main(argv=None):
    logging.basicConfig(level=logging.INFO, stream=sys.stderr,
                        format="%(asctime)s dataserver %(levelname)s %(message)s")
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    settings = settings_mod.parse(sys.argv[1:] if argv is None else argv)
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    server = DataServer(settings)
    server.start()
    try:
        while not stop.wait(0.5):
            pass
    finally:
        server.stop()
    return 0
