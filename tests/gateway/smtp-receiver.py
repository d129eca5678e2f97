#!/usr/bin/python3
"""A mail relay for the gateway's tests: SMTP with AUTH required (plain text, loopback only),
every accepted message saved to a folder as N.eml (the raw message) beside N.json (envelope
and the login it came with). Recipients whose address starts with "abgelehnt" are refused
with 550. With --tls-cert and --tls-key it also offers STARTTLS (not required). Prints
"ready" once it listens; stops on SIGTERM.

    smtp-receiver.py --host 127.0.0.5 --port N --user NAME --password-file FILE --folder DIR
                     [--tls-cert FILE --tls-key FILE]
"""
import argparse
import itertools
import json
import os
import signal
import ssl

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Saver:
    def __init__(self, folder):
        self.folder = folder
        self.numbers = itertools.count(1)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("abgelehnt"):
            return "550 5.1.1 Mailbox unbekannt"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        number = next(self.numbers)
        envelope_file = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data,
        }
        # Written under a temporary name and renamed, so the test never reads half a message;
        # the envelope goes first, so it is there whenever the message is.
        self.write(f"{number}.json", json.dumps(envelope_file).encode())
        self.write(f"{number}.eml", envelope.content)
        return "250 OK"

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    tls_context = None
    if args.tls_cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)
    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().rstrip("\r\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login.decode() == args.user
            and auth_data.password.decode() == password
        )
        # handled=False: the server itself answers a failure with 535.
        return AuthResult(success=ok, handled=False, auth_data=args.user if ok else None)

    # Blocked before the server's thread starts, so only sigwait below takes them.
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
    controller = Controller(
        Saver(args.folder),
        hostname=args.host,
        port=args.port,
        authenticator=authenticator,
        auth_required=True,
        auth_require_tls=False,
        tls_context=tls_context,
    )
    controller.start()
    print("ready", flush=True)
    signal.sigwait(stop_signals)
    controller.stop()


if __name__ == "__main__":
    main()
