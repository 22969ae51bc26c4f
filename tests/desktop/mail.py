"""The day's mail: an SMTP account entered in Einstellungen, a document form
closed by Escape as its own close does, and a document mailed through
"EMail (PDF)" to a local SMTP sink that keeps what it receives."""

import base64
import email
import email.policy
import re
import socketserver
import threading
import time

import walk as W
from desktop import DesktopError, inside

SETTINGS = "Einstellungen"
SMTP_LOGIN = "zr45-buero"
SMTP_PASSWORD = "Postfach-742"
SENDER = "buero@mueller-soehne.example"
MAIL_SECONDS = 60


class _Session(socketserver.StreamRequestHandler):
    """One SMTP conversation: greeting, EHLO with AUTH PLAIN and LOGIN,
    the envelope and the message, which the sink keeps."""

    def reply(self, line):
        self.wfile.write(line.encode() + b"\r\n")

    def read(self):
        line = self.rfile.readline()
        if not line:
            raise ConnectionError("the client left")
        return line.rstrip(b"\r\n").decode("utf-8", "replace")

    def answer(self, challenge):
        self.reply("334 " + base64.b64encode(challenge.encode()).decode())
        return base64.b64decode(self.read()).decode("utf-8", "replace")

    def login(self, argument):
        mechanism, _, initial = argument.partition(" ")
        if mechanism.upper() == "PLAIN":
            text = base64.b64decode(initial).decode("utf-8", "replace") if initial else self.answer("")
            _, user, password = text.split("\0")
        elif mechanism.upper() == "LOGIN":
            user = base64.b64decode(initial).decode() if initial else self.answer("Username:")
            password = self.answer("Password:")
        else:
            self.reply("504 5.5.4 mechanism not supported")
            return
        self.server.sink.logins.append((user, password))
        self.reply("235 2.7.0 Authentication successful")

    def handle(self):
        sink = self.server.sink
        envelope = {"from": None, "to": []}
        self.reply("220 localhost ESMTP sink")
        try:
            while True:
                line = self.read()
                verb, _, argument = line.partition(" ")
                verb = verb.upper()
                if verb == "EHLO":
                    for text in ("250-localhost", "250-AUTH PLAIN LOGIN", "250 8BITMIME"):
                        self.reply(text)
                elif verb == "HELO":
                    self.reply("250 localhost")
                elif verb == "AUTH":
                    self.login(argument)
                elif verb == "MAIL":
                    envelope = {"from": argument, "to": []}
                    self.reply("250 OK")
                elif verb == "RCPT":
                    envelope["to"].append(re.sub(r"^TO:\s*<?|>.*$", "", argument, flags=re.I))
                    self.reply("250 OK")
                elif verb == "DATA":
                    self.reply("354 End data with <CR><LF>.<CR><LF>")
                    lines = []
                    while True:
                        raw = self.rfile.readline()
                        if not raw or raw in (b".\r\n", b".\n"):
                            break
                        lines.append(raw[1:] if raw.startswith(b"..") else raw)
                    sink.receive(envelope, b"".join(lines))
                    self.reply("250 OK")
                elif verb in ("RSET", "NOOP"):
                    self.reply("250 OK")
                elif verb == "QUIT":
                    self.reply("221 Bye")
                    return
                else:
                    self.reply("502 5.5.2 command not recognised")
        except (ConnectionError, ValueError):
            return


class SmtpSink:
    """A local SMTP server on a free port of 127.0.0.1 that keeps every
    mail it receives with its envelope and the logins it saw."""

    def __init__(self):
        self.mails = []
        self.logins = []
        self.lock = threading.Lock()
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), _Session)
        self.server.daemon_threads = True
        self.server.sink = self
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def receive(self, envelope, data):
        message = email.message_from_bytes(data, policy=email.policy.default)
        with self.lock:
            self.mails.append((envelope, message))

    def count(self):
        with self.lock:
            return len(self.mails)

    def wait(self, count, seconds=MAIL_SECONDS):
        deadline = time.monotonic() + seconds
        while self.count() < count:
            if time.monotonic() > deadline:
                raise DesktopError(f"no mail reached the SMTP sink on port {self.port} within {seconds} s")
            time.sleep(0.2)
        with self.lock:
            return self.mails[count - 1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def mail_settings(walk):
    """The SMTP account of the company typed on the page
    "Systemeinstellungen": the sink's address and port, login and password
    (allowed without TLS, as the sink speaks none), sender and reply
    address; stored when Einstellungen closes with OK. Answers the sink."""
    sink = SmtpSink()
    program = walk.program
    walk.open_window(SETTINGS, lambda: program.menu(W.MAIN, "Einstellungen"))
    window = program.select_tab(SETTINGS, "Systemeinstellungen")
    program.fill(window.control(kind="QLineEdit", label="SMTP Server"), "127.0.0.1")
    program.fill(window.control(kind="QLineEdit", name="Edit63"), SMTP_LOGIN)
    program.fill(window.control(kind="QLineEdit", name="Edit64"), SMTP_PASSWORD)
    combo = window.control(kind="QComboBox", label="Port")
    port_edit = next((c for c in window.find(kind="QLineEdit") if inside(c["rect"], combo["rect"])), None)
    if port_edit is None:
        raise DesktopError("the port box takes no typed port")
    program.fill(port_edit, str(sink.port))
    window = program.window(SETTINGS)
    for text, wanted in (("SSL/TLS", False), ("Anmeldung auch ohne TLS", True)):
        box = window.control(kind="QCheckBox", text=text)
        if box["checked"] != wanted:
            program.click(box)
    window = program.window(SETTINGS)
    program.fill(window.control(kind="QLineEdit", label="Absenderadresse"), SENDER)
    program.fill(window.control(kind="QLineEdit", label="Absender(name)"), W.COMPANY)
    program.fill(window.control(kind="QLineEdit", label="Antwortadresse"), SENDER)
    walk.shot("Einstellungen EMail")
    program.click(program.window(SETTINGS).control(kind="QPushButton", text="OK"))
    program.window(SETTINGS, gone=True)
    stored = {n: walk.company.value(f"SELECT wert FROM einstellungen WHERE art={n} ORDER BY ab DESC")
              for n in (101, 102, 103, 168, 104)}
    wanted = {101: "127.0.0.1", 102: SMTP_LOGIN, 103: SMTP_PASSWORD, 168: str(sink.port), 104: SENDER}
    if stored != wanted:
        sink.close()
        raise DesktopError(f"mail settings stored {stored}, typed {wanted}")
    return sink


def _activate(walk, title):
    """The window of that title made the active one, as a click on it does."""
    ids = walk.desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                           check=False).split()
    if not ids:
        raise DesktopError(f"the X server shows no window \"{title}\"")
    walk.desktop.run(["xdotool", "windowactivate", "--sync", ids[-1]])


def _documents(walk):
    """The stored sales documents and payments, which neither a close nor a
    mailed reprint may change."""
    return [walk.company.rows(f"SELECT nr, vorgang FROM {table} ORDER BY nr") for table in ("vkrech", "vklief")] + [
        walk.company.rows("SELECT nr, betrag FROM vkzst ORDER BY nr")]


def open_document(walk, document):
    program = walk.program
    program.click(program.window(W.MAIN).control(kind="QPushButton", text=document.button))
    window = program.window(document.form)
    walk.check_window(window)
    return window


def escape_closes_as_cancel(walk, document, sink):
    """The document form opened again and left with Escape: it closes as its
    own close does, with nothing booked and nothing sent."""
    program = walk.program
    documents = _documents(walk)
    mails = sink.count()
    open_document(walk, document)
    _activate(walk, document.form)
    program.key("Escape")
    program.window(document.form, gone=True)
    if _documents(walk) != documents:
        raise DesktopError(f"Escape on {document.form!r} changed the stored documents or payments")
    if sink.count() != mails:
        raise DesktopError(f"Escape on {document.form!r} sent a mail")


def mail_document(walk, document, customer_mail, check_pdf, sink):
    """The document of the operation shown mailed with "EMail (PDF)": one
    mail reaches the sink, logged in with the account's login, addressed to
    the customer, with the document's PDF attached (read back by check_pdf);
    the form closes as after every output, and a reprint books nothing."""
    program = walk.program
    documents = _documents(walk)
    mails = sink.count()
    window = open_document(walk, document)
    button = window.control(kind="QPushButton", text="EMail (PDF)")
    if not button["enabled"]:
        raise DesktopError(f"\"EMail (PDF)\" of {document.form!r} is disabled with the mail settings filled in")
    program.click(button)
    envelope, message = sink.wait(mails + 1)
    program.window(document.form, gone=True)
    if (SMTP_LOGIN, SMTP_PASSWORD) not in sink.logins:
        raise DesktopError(f"the sink saw the logins {sink.logins}")
    if envelope["to"] != [customer_mail]:
        raise DesktopError(f"the mail went to {envelope['to']}, not to {customer_mail}")
    pdfs = [p for p in message.iter_attachments() if p.get_content_type() == "application/pdf"]
    if len(pdfs) != 1 or not re.fullmatch(r"Rechnung \d+-\d+\.pdf", pdfs[0].get_filename() or ""):
        raise DesktopError(f"the mail carries {[(p.get_content_type(), p.get_filename()) for p in pdfs]}")
    if message["Subject"] != pdfs[0].get_filename()[:-4]:
        raise DesktopError(f"subject {message['Subject']!r} for the attachment {pdfs[0].get_filename()!r}")
    pdf = walk.artefacts / f"Mail {pdfs[0].get_filename()}"
    pdf.write_bytes(pdfs[0].get_content())
    check_pdf(pdf)
    if _documents(walk) != documents:
        raise DesktopError(f"mailing the stored {document.form!r} changed the stored documents or payments")
