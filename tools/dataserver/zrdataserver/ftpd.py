"""The four FTP roots with explicit TLS (pyftpdlib)."""

import logging
import os
import re
import tempfile
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

from . import storage

log = logging.getLogger("dataserver")

_COMPANY = r"ZR\d{5}"
# Folders made on first use, where the client changes into them without
# creating them: per root, the virtual paths that qualify.
EXPECTED_FOLDERS = {
    storage.COMPANIES: re.compile(r"^/%s(/(%s))?$" % (_COMPANY, "|".join(storage.SUBFOLDERS))),
    storage.BACKUPS: re.compile(r"^/\d{5}$"),
    storage.USERS: re.compile(r"^/[^/]+(/[^/]+)?$"),
    storage.IMAGES: None,
}


class _Filesystem(AbstractedFS):
    """Accepts "\\" as a separator, refuses "..", writes uploads to a
    temporary name and hides such names from listings."""

    def ftpnorm(self, ftppath):
        return super().ftpnorm(ftppath.replace("\\", "/"))

    def ftp2fs(self, ftppath):
        parts = ftppath.replace("\\", "/").split("/")
        if ".." in parts:
            # A path beside the root: the handler answers 550 for it.
            return os.path.join(os.path.dirname(self.root), ".refused")
        return super().ftp2fs(ftppath)

    def open(self, filename, mode):
        if "w" not in mode:
            return super().open(filename, mode)
        fd, tmp = tempfile.mkstemp(prefix=storage.UPLOAD_PREFIX, dir=os.path.dirname(filename))
        os.close(fd)
        self.cmd_channel.pending_uploads[tmp] = filename
        return open(tmp, mode)

    def listdir(self, path):
        return [n for n in super().listdir(path) if not n.startswith(storage.UPLOAD_PREFIX)]


class _DataChannel(TLS_DTPHandler):
    def readable(self):
        # A client may secure the data connection before it sends the transfer
        # command; the base class would take that early data for a hang-up.
        if self._ssl_accepting:
            return True
        return super().readable()

    def handle_close(self):
        if not self._initialized:
            # Hung up before any transfer command: there is nothing to answer.
            self.close()
            return
        super().handle_close()

    def close(self):
        if not self._closed and self.receive and self.file_obj is not None:
            self._settle_upload()
        super().close()

    def _settle_upload(self):
        """Decides an upload before the reply goes out, so that a client that
        reads the reply finds the new file in place, or the old one alone."""
        # The end of an upload is the peer closing the data connection, which
        # a client that breaks off does as well: an announced size decides.
        expected = self.cmd_channel.expected_size
        received = self.get_transmitted_bytes()
        if self.transfer_finished and expected is not None and received != expected:
            self.transfer_finished = False
            self._resp = ("426 Transfer incomplete; %d of %d bytes received."
                          % (received, expected), log.debug)
        self.file_obj.close()
        if self.transfer_finished:
            try:
                self.cmd_channel.commit_upload(self.file_obj.name)
            except OSError as err:
                self.transfer_finished = False
                self._resp = ("550 Upload could not be stored: %s." % err.strerror, log.warning)
        if not self.transfer_finished:
            self.cmd_channel.discard_upload(self.file_obj.name)


class _Handler(TLS_FTPHandler):
    abstracted_fs = _Filesystem
    dtp_handler = _DataChannel
    tls_control_required = True  # no password in clear
    banner = "ZR45 Datenserver bereit."
    expected_folders = None

    def __init__(self, conn, server, ioloop=None):
        super().__init__(conn, server, ioloop)
        self.pending_uploads = {}
        self.expected_size = None
        self._announced_size = None

    def ftp_ALLO(self, line):
        try:
            size = int(line.split()[0])
        except (ValueError, IndexError):
            self.respond("501 Syntax error: ALLO needs a byte count.")
            return
        self._announced_size = size if size >= 0 else None
        self.respond("200 %d bytes announced." % size)

    def ftp_STOR(self, file, mode="w"):
        announced, self._announced_size = self._announced_size, None
        if "a" in mode or self._restart_position:
            # Appending or resuming would write into the file in place.
            self._restart_position = 0
            self.respond("550 Appending and resuming uploads are not supported.")
            return None
        self.expected_size = announced
        return super().ftp_STOR(file, mode)

    def ftp_CWD(self, path):
        pattern = self.expected_folders
        if pattern is not None and not os.path.isdir(path) and pattern.match(self.fs.fs2ftp(path)):
            os.makedirs(path, exist_ok=True)
        return super().ftp_CWD(path)

    def commit_upload(self, tmp):
        final = self.pending_uploads.pop(tmp, None)
        if final is not None:
            os.replace(tmp, final)

    def discard_upload(self, tmp):
        self.pending_uploads.pop(tmp, None)
        if os.path.exists(tmp):
            os.remove(tmp)

    def on_disconnect(self):
        for tmp in self.pending_uploads:
            if os.path.exists(tmp):
                os.remove(tmp)
        self.pending_uploads.clear()


def _handler_class(which, root, settings, cert_path, key_path):
    authorizer = DummyAuthorizer()
    authorizer.add_user(settings.ftp_user, settings.ftp_password, root, perm="elradfmwMT")
    return type("Handler_" + which, (_Handler,), {
        "authorizer": authorizer,
        "certfile": cert_path,
        "keyfile": key_path,
        "expected_folders": EXPECTED_FOLDERS[which],
        "ssl_context": None,
        "passive_ports": None,
        "masquerade_address": None,
        "permit_foreign_addresses": False,
    })


class FtpServers:
    """One I/O loop in its own thread serves all four roots."""

    def __init__(self, settings, store, cert_path, key_path):
        self.ioloop = IOLoop()
        self.servers = []
        for which, port in zip(storage.ROOTS, settings.ftp_ports):
            handler = _handler_class(which, store.root(which), settings, cert_path, key_path)
            self.servers.append(FTPServer((settings.host, port), handler, ioloop=self.ioloop))
        self.ports = tuple(s.address[1] for s in self.servers)
        self._stop = threading.Event()
        self.thread = threading.Thread(target=self._run, name="ftp", daemon=True)

    def _run(self):
        while not self._stop.is_set():
            self.ioloop.loop(timeout=0.2, blocking=False)
        for server in self.servers:
            server.close_all()

    def start(self):
        self.thread.start()

    def stop(self):
        self._stop.set()
        self.thread.join(timeout=10)
