"""A local SMTP server for the mail tests: stores what it receives.

Usage: mail_sink.py OUT_DIR READY_FILE MODE [CERT KEY]
MODE is plain, starttls or implicit. With ZR_SINK_LOGIN=user:password in the
environment a login is required and checked. Each mail becomes
OUT_DIR/mail-N.txt, a summary of the parsed message, and OUT_DIR/mail-N-part-K.bin,
the decoded payload of each part. SIGTERM stops it."""

import asyncio
import email
import email.policy
import os
import signal
import socket
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out_dir, "mail-%d" % self.count)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        lines = ["from=" + envelope.mail_from]
        lines += ["rcpt=" + r for r in envelope.rcpt_tos]
        lines += ["header=%s: %s" % (k, str(v)) for k, v in message.items()]
        for index, part in enumerate(p for p in message.walk() if not p.is_multipart()):
            payload = part.get_payload(decode=True) or b""
            lines.append("part=%s|%s" % (part.get_content_type(), part.get_filename() or ""))
            with open("%s-part-%d.bin" % (base, index), "wb") as f:
                f.write(payload)
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.replace(base + ".tmp", base + ".txt")
        return "250 OK"


def authenticator(expected):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() + ":" + auth_data.password.decode() == expected)
        return AuthResult(success=ok, handled=False)
    return check


def main():
    out_dir, ready_file, mode = sys.argv[1:4]
    context = None
    if mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
    login = os.environ.get("ZR_SINK_LOGIN", "")
    sink = Sink(out_dir)

    def factory():
        return SMTP(sink, hostname="localhost",
                    tls_context=context if mode == "starttls" else None,
                    require_starttls=mode == "starttls",
                    auth_required=bool(login),
                    auth_require_tls=mode == "starttls",
                    authenticator=authenticator(login) if login else None)

    loop = asyncio.new_event_loop()
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen()
    server = loop.run_until_complete(loop.create_server(
        factory, sock=sock, ssl=context if mode == "implicit" else None))
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    with open(ready_file + ".tmp", "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.replace(ready_file + ".tmp", ready_file)
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.close()


if __name__ == "__main__":
    main()
