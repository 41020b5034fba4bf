#!/usr/bin/python3
"""A loopback SMTP sink for Postrider's tests (aiosmtpd).

Usage: smtp_sink.py FOLDER USER PASSWORD
Listens on 127.0.0.1 at a free port, writes the port to FOLDER/port once it
accepts connections, requires AUTH (without TLS) with USER and PASSWORD, and
writes every accepted mail as FOLDER/mail-N.json with the decoded headers.
Runs until it gets SIGTERM.
"""
import email
import email.header
import email.policy
import json
import os
import signal
import socket
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

warnings.simplefilter("ignore")  # "AUTH without TLS": wanted on loopback
folder, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
count = 0


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        record = {
            "login": session.auth_data.login.decode() if session.auth_data else "",
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(msg["Subject"]),
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "date": str(msg["Date"]),
            "message_id": str(msg["Message-ID"]),
            "raw_subject": raw.decode("ascii", "replace").split("Subject: ", 1)[1].split("\r\nMessage-ID")[0],
            "body": msg.get_content(),
        }
        tmp = os.path.join(folder, "mail-%d.tmp" % count)
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(tmp, os.path.join(folder, "mail-%d.json" % count))
        return "250 OK"


with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
controller = Controller(Handler(), hostname="127.0.0.1", port=port, authenticator=authenticate,
                        auth_required=True, auth_require_tls=False)
controller.start()
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(port))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: done.set())
done.wait()
controller.stop()
