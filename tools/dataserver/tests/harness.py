"""Runs the stand-in as a subprocess on free loopback ports for a test."""

import ctypes
import ftplib
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "dataserver.py")
START_TIMEOUT = 20.0
STOP_TIMEOUT = 10.0


def _end_with_parent():
    # No server outlives a test runner that was killed.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class ServerProcess:
    """The server on a data folder; start() waits for its ready file within a
    bounded time, stop() ends it and is safe to call more than once."""

    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.ready_file = os.path.join(os.path.dirname(data_dir), "ready.json")
        self.proc = None
        self.info = None

    def start(self):
        if os.path.exists(self.ready_file):
            os.remove(self.ready_file)
        self.log = open(os.path.join(os.path.dirname(self.data_dir), "server.log"), "ab")
        self.proc = subprocess.Popen(
            [sys.executable, SERVER, "--data", self.data_dir, "--http-port", "0",
             "--ftp-ports", "0,0,0,0", "--ready-file", self.ready_file],
            stdout=self.log, stderr=self.log, preexec_fn=_end_with_parent)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(self.ready_file):
            if self.proc.poll() is not None:
                raise RuntimeError("server ended at start with code %d" % self.proc.returncode)
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("server not ready in time")
            time.sleep(0.05)
        with open(self.ready_file, encoding="utf-8") as f:
            self.info = json.load(f)
        self.context = ssl.create_default_context(cafile=self.info["certificate"])

    def stop(self):
        """Returns the exit code, None when it had to be killed."""
        if self.proc is None:
            return None
        code = None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                code = self.proc.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(STOP_TIMEOUT)
        else:
            code = self.proc.returncode
        self.log.close()
        self.proc = None
        return code

    def kill(self):
        """Ends the server at once, as a crash would: nothing is tidied."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(STOP_TIMEOUT)
        self.log.close()
        self.proc = None

    # --- clients

    def post(self, target, expect=200, timeout=10):
        # Like the client's HTTP layer, blanks travel encoded.
        url = "https://127.0.0.1:%d%s" % (self.info["http"], target.replace(" ", "%20"))
        request = urllib.request.Request(url, data=b"", method="POST")
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=timeout) as reply:
                assert reply.status == expect, reply.status
                return reply.read().decode("utf-8")
        except urllib.error.HTTPError as err:
            assert err.code == expect, err.code
            return ""

    def ftp(self, root, user="ZR45client", password="KmPr58"):
        client = ftplib.FTP_TLS(context=self.context, timeout=10)
        client.connect("127.0.0.1", self.info["ftp"][root])
        client.auth()
        client.login(user, password)
        client.prot_p()
        return client

    def path(self, *parts):
        return os.path.join(self.data_dir, *parts)


def slots(reply):
    """The reply's "Mandant=" lines as tuples of (nr, status, name, pw, user)."""
    out = {}
    for line in reply.split("\r"):
        if line.startswith("Mandant="):
            nr, status, name, pw, user = line[8:].split(";", 4)
            out[int(nr)] = (int(status), name, pw, user)
    return out


class ServerTestCase:
    """Mixin for unittest.TestCase: a fresh server per test."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dataserver-test-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.server = ServerProcess(os.path.join(self.tmp, "data"))
        self.addCleanup(self.server.stop)
        self.prepare_data()
        self.server.start()

    def prepare_data(self):
        """Hook to lay files into the data folder before the first start."""
