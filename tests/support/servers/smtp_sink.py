#!/usr/bin/env python3
"""Loopback SMTP server for the mail tests.

smtp_sink.py OUTDIR USER PASSWORD  -- AUTH required with that user and password
smtp_sink.py OUTDIR                -- no AUTH
smtp_sink.py OUTDIR - - CERT KEY   -- no AUTH, STARTTLS offered with that certificate

Prints its port once it accepts connections. Each message received is written to OUTDIR as
N.json: envelope sender and recipients, the decoded subject, the To and Cc headers, the body,
the attachments (name, bytes as hex) and the raw message (as Latin-1).
"""
import email
import email.policy
import json
import logging
import os
import signal
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

# The sink runs without TLS on purpose, and the tests make handshakes fail on purpose; its
# warnings and error reports about that would only clutter the test logs.
warnings.filterwarnings("ignore")
logging.disable(logging.ERROR)

outdir = sys.argv[1]
credentials = None
if len(sys.argv) > 3 and sys.argv[2] != "-":
    credentials = (sys.argv[2].encode(), sys.argv[3].encode())


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body, attachments = "", []
        for part in msg.walk():
            if part.is_multipart():
                continue
            payload = part.get_payload(decode=True) or b""
            if part.get_filename():
                attachments.append({"name": part.get_filename(), "hex": payload.hex()})
            elif part.get_content_type() == "text/plain":
                body = payload.decode("latin-1")
        record = {
            "from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "subject": str(msg["subject"] or ""),
            "to": str(msg["to"] or ""),
            "cc": str(msg["cc"] or ""),
            "body": body,
            "attachments": attachments,
            "raw": envelope.content.decode("latin-1"),
        }
        self.count += 1
        tmp = os.path.join(outdir, "%d.tmp" % self.count)
        with open(tmp, "w") as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(outdir, "%d.json" % self.count))
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and (auth_data.login, auth_data.password) == credentials)
    # handled=False: the server itself answers a refusal with 535.
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


port = free_port()
kwargs = {}
if credentials:
    kwargs = dict(authenticator=authenticate, auth_required=True, auth_require_tls=False)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    kwargs["tls_context"] = context
controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print(port, flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: stop.set())
stop.wait()
controller.stop()
