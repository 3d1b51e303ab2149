#!/usr/bin/python3
"""The whole self-update of a portable copy, end to end on loopback.

An anonymous FTP server (pyftpdlib) on 127.0.0.1 serves an installer made by
the build's own installer scripts and its signature, made with a throwaway
key. A program folder holds an old kelvo, chat.ini, data and the previous
installer. self_update_probe plays the running program: it writes the
update's files and starts the launcher exactly as kelvo does, then ends.
Afterwards the folder must hold the new program and the merged chat.ini, or,
on every failure, the old program, the old installer and the old chat.ini,
and in both cases none of the update's temporary files.

Links planted in the folder in place of what the script writes must leave
everything outside the folder as it was, and an installer signed by the
right key but older than the running program (or with no version) is
refused like an unsigned one.

Run it through in_private_net.sh: the FTP traffic stays in a network
namespace of its own. Every wait is bounded.
"""

import dataclasses
import logging
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

PROBE = os.environ["KELVO_PROBE"]
UPDATE = os.environ["KELVO_UPDATE"]
MAKE_SETUP = os.environ["KELVO_MAKE_SETUP"]
SERVER_FOLDER = "distr/program/chats/kelvo"
UPDATE_TIMEOUT = 40  # seconds one whole update may take
PROGRAM_VERSION = os.environ["KELVO_VERSION"]  # what the probe, built with the project, says it is
LATER_VERSION = PROGRAM_VERSION + ".1"
EARLIER_VERSION = "%d.99" % (int(PROGRAM_VERSION.split(".")[0]) - 1)

OLD_KELVO = '#!/bin/sh\necho "old started" >> "$(dirname "$0")/runs.log"\n'
NEW_KELVO = '#!/bin/sh\necho "new started" >> "$(dirname "$0")/runs.log"\n'
OLD_SETUP = b"the previous installer\n"
CHAT_INI = ("[Main]\r\nFormH=5\r\nLanguage=english.lng\r\n[Obsolete]\r\nx=1\r\n"
            "[Update]\r\nServer={server}\r\nPublicKey={key}\r\n")
NEWCHAT_INI = "[Main]\r\nFormH=1\r\nMultiLineH=60\r\n[Update]\r\nServer=not.this.one\r\n"
DELCHAT_INI = "[Obsolete]\r\n"
MERGED_CHAT_INI = ("[Main]\r\nFormH=5\r\nLanguage=english.lng\r\nMultiLineH=60\r\n"
                   "[Update]\r\nServer={server}\r\nPublicKey={key}\r\n")
STALE_LAUNCHER = '#!/bin/sh\necho stale > "$(dirname "$0")/stale"\n'

AFTER_SUCCESS = {"kelvo", "kelvo_setup", "chat.ini", "english.lng", "help", "runs.log", "kelvoupload.log"}
AFTER_FAILURE = {"kelvo", "kelvo_setup", "chat.ini", "english.lng", "runs.log", "kelvoupload.log"}


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, timeout=30, **kwargs)


def make_key(folder, name):
    private = os.path.join(folder, name + ".pem")
    run("openssl", "genpkey", "-algorithm", "ed25519", "-out", private)
    public = run("openssl", "pkey", "-in", private, "-pubout").stdout.decode().splitlines()[1]
    return private, public


def sign(private, data, folder):
    path = os.path.join(folder, "to-sign")
    with open(path, "wb") as f:
        f.write(data)
    run("openssl", "pkeyutl", "-sign", "-inkey", private, "-rawin", "-in", path, "-out", path + ".sig")
    with open(path + ".sig", "rb") as f:
        return f.read()


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    return read(path).decode() if os.path.exists(path) else ""


def wait_until(predicate, seconds=UPDATE_TIMEOUT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class LoopbackFtp:
    """Anonymous, read-only FTP on 127.0.0.1 until stop()."""

    def __init__(self, root):
        quiet = logging.getLogger("pyftpdlib")  # a logger with a handler keeps pyftpdlib's own off
        quiet.addHandler(logging.NullHandler())
        quiet.setLevel(logging.WARNING)
        quiet.propagate = False
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(root)
        handler = type("Handler", (FTPHandler,), {"authorizer": authorizer, "timeout": 30})
        self.server = FTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.socket.getsockname()[1]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping.is_set():
            self.server.ioloop.loop(0.1, blocking=False)
        self.server.close_all()

    def stop(self):
        self.stopping.set()
        self.thread.join(5)


@dataclasses.dataclass
class Case:
    name: str
    installer: str = "good"    # what the server has as kelvo_setup: good, same_version, older,
                               # unversioned, tampered, broken, or none
    signature: str = "good"    # its kelvo_setup.sig: good (of what is served), other_key, or none
    reachable: bool = True     # whether the server's port answers at all
    linger: int = 0            # seconds the old program takes to end
    wait: int = 30             # seconds the script waits before asking to close it
    leftover_launcher: bool = False
    succeeds: bool = True
    download_fails: bool = False  # the failure is the download or the signature, not the install
    planted_link: str = ""     # a name in the folder that is a link to outside it before the update


CASES = [
    Case("success"),
    Case("server_unreachable", reachable=False, succeeds=False, download_fails=True),
    Case("wrong_signature", installer="tampered", succeeds=False, download_fails=True),
    Case("signature_from_another_key", signature="other_key", succeeds=False, download_fails=True),
    Case("installer_missing_on_server", installer="none", succeeds=False, download_fails=True),
    Case("signature_missing_on_server", signature="none", succeeds=False, download_fails=True),
    Case("signed_installer_that_fails", installer="broken", succeeds=False),
    Case("old_process_ends_late", linger=3, wait=1),
    Case("leftover_launcher_from_earlier_attempt", leftover_launcher=True),
    Case("same_version_again", installer="same_version"),
    Case("older_signed_installer", installer="older", succeeds=False, download_fails=True),
    Case("signed_installer_without_version", installer="unversioned", succeeds=False, download_fails=True),
] + [Case("link_planted_as_" + name.replace(".", "_"), planted_link=name)
     for name in ("kelvo_setup", "kelvo_setup.sig", "kelvo_old", "kelvo_setup_old", "kelvoupload.pem",
                  "kelvoupload.log", "INSTALLATION")]


class SelfUpdateEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kelvo-update-e2e-")
        cls.trusted_key, cls.trusted_public = make_key(cls.work, "trusted")
        cls.other_key, _ = make_key(cls.work, "other")
        stage = os.path.join(cls.work, "stage")
        write(os.path.join(stage, "kelvo"), NEW_KELVO, 0o755)
        shutil.copy(UPDATE, os.path.join(stage, "update"))
        write(os.path.join(stage, "newchat.ini"), NEWCHAT_INI)
        write(os.path.join(stage, "delchat.ini"), DELCHAT_INI)
        write(os.path.join(stage, "english.lng"), "new lng")
        write(os.path.join(stage, "help", "help_en.html"), "<p>new help</p>")
        setup = os.path.join(cls.work, "kelvo_setup")

        def make_setup(version):
            run("sh", MAKE_SETUP, setup, stage, version)
            return read(setup)

        cls.good_setup = make_setup(LATER_VERSION)
        lines = cls.good_setup.split(b"\n", 2)
        cls.installers = {
            "good": cls.good_setup,
            "same_version": make_setup(PROGRAM_VERSION),
            "older": make_setup(EARLIER_VERSION),
            # As installers were made before they carried a version.
            "unversioned": lines[0] + b"\n" + lines[2],
            # Signed as it is but cut short: the archive cannot unpack.
            "broken": cls.good_setup[:-200],
            "tampered": cls.good_setup[:-1] + bytes([cls.good_setup[-1] ^ 1]),
        }
        cls.ftp_root = os.path.join(cls.work, "ftp")
        os.makedirs(os.path.join(cls.ftp_root, SERVER_FOLDER))
        cls.ftp = LoopbackFtp(cls.ftp_root)

    @classmethod
    def tearDownClass(cls):
        cls.ftp.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def serve(self, case):
        folder = os.path.join(self.ftp_root, SERVER_FOLDER)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        served = self.installers.get(case.installer)
        signed = self.good_setup if case.installer in ("tampered", "none") else served
        if served is not None:
            write(os.path.join(folder, "kelvo_setup"), served)
        if case.signature != "none":
            key = self.other_key if case.signature == "other_key" else self.trusted_key
            write(os.path.join(folder, "kelvo_setup.sig"), sign(key, signed, self.work))
        return served

    def server_address(self, case):
        if case.reachable:
            return "127.0.0.1:%d" % self.ftp.port
        with socket.socket() as s:  # a port nothing listens on
            s.bind(("127.0.0.1", 0))
            return "127.0.0.1:%d" % s.getsockname()[1]

    def make_program_folder(self, case, server):
        root = tempfile.mkdtemp(prefix="case-", dir=self.work)
        folder = os.path.join(root, "Program Folder")
        write(os.path.join(folder, "kelvo"), OLD_KELVO, 0o755)
        write(os.path.join(folder, "kelvo_setup"), OLD_SETUP, 0o755)
        write(os.path.join(folder, "chat.ini"), CHAT_INI.format(server=server, key=self.trusted_public))
        write(os.path.join(folder, "english.lng"), "old lng")
        if case.leftover_launcher:
            write(os.path.join(folder, "kelvo.sh"), STALE_LAUNCHER)
        if case.planted_link:
            outside = os.path.join(root, "outside")
            os.makedirs(outside)
            link = os.path.join(folder, case.planted_link)
            if os.path.exists(link):
                os.remove(link)
            # A link to a folder would take a renamed file into it; any other
            # name is a dangling link that a write would create the file of.
            target = outside if case.planted_link == "kelvo_old" else os.path.join(outside, case.planted_link)
            os.symlink(target, link)
        # Desktop stand-ins that record what the script asks of the desktop.
        stubs = os.path.join(root, "stubs")
        for tool, record in (("notify-send", "notes.log"), ("xdg-open", "opened.log")):
            write(os.path.join(stubs, tool),
                  '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % os.path.join(root, record), 0o755)
        return root, folder, stubs

    def run_update(self, case, folder, stubs):
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower() and k != "WAYLAND_DISPLAY"}
        env.update(PATH=stubs + ":" + env.get("PATH", "/usr/bin:/bin"), DISPLAY=":kelvo-test",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/kelvo-test-bus")
        probe = subprocess.run([PROBE, folder, str(case.wait), str(case.linger)], env=env,
                               capture_output=True, text=True, timeout=case.linger + 20)
        status, launcher = probe.stdout.split()[:2]
        self.addCleanup(self.end_session, int(launcher))
        self.assertEqual((probe.returncode, status), (0, "Started"), probe.stdout + probe.stderr)
        runs = os.path.join(folder, "runs.log")
        finished = wait_until(lambda: not os.path.exists(os.path.join(folder, "kelvo.sh"))
                              and len(read_text(runs).splitlines()) >= 2)
        self.assertTrue(finished, "the update did not finish:\n" + self.log(folder))

    @staticmethod
    def end_session(launcher):
        try:
            os.killpg(launcher, signal.SIGKILL)
        except ProcessLookupError:
            pass

    @staticmethod
    def log(folder):
        return read_text(os.path.join(folder, "kelvoupload.log"))

    def check_case(self, case):
        served = self.serve(case)
        server = self.server_address(case)
        root, folder, stubs = self.make_program_folder(case, server)
        self.run_update(case, folder, stubs)
        log = self.log(folder)
        notes = os.path.join(root, "notes.log")
        runs = read_text(os.path.join(folder, "runs.log")).splitlines()

        self.assertEqual(set(os.listdir(folder)), AFTER_SUCCESS if case.succeeds else AFTER_FAILURE, log)
        self.assertEqual(runs, ["old ended", "new started" if case.succeeds else "old started"], log)
        if case.succeeds:
            self.assertEqual(read_text(os.path.join(folder, "kelvo")), NEW_KELVO)
            self.assertEqual(read(os.path.join(folder, "kelvo_setup")), served)
            self.assertEqual(read_text(os.path.join(folder, "chat.ini")),
                             MERGED_CHAT_INI.format(server=server, key=self.trusted_public))
            self.assertEqual(read_text(os.path.join(folder, "english.lng")), "new lng")
            self.assertIn('"Installation sucsesful"', log)
            self.assertTrue(wait_until(lambda: "Installation sucsesful" in read_text(notes), 5))
            opened = os.path.join(root, "opened.log")
            self.assertTrue(wait_until(lambda: read_text(opened) != "", 5))
            self.assertEqual(read_text(opened), os.path.join(folder, "help/help_en.html") + "\n")
        else:
            self.assertEqual(read_text(os.path.join(folder, "kelvo")), OLD_KELVO)
            self.assertEqual(read(os.path.join(folder, "kelvo_setup")), OLD_SETUP)
            self.assertEqual(read_text(os.path.join(folder, "chat.ini")),
                             CHAT_INI.format(server=server, key=self.trusted_public))
            self.assertEqual(read_text(os.path.join(folder, "english.lng")), "old lng")
            self.assertIn('"Installation NOT sucsesful"', log)
            self.assertEqual(f'"Can\'t download kelvo_setup from {server}"' in log, case.download_fails, log)
            self.assertTrue(wait_until(lambda: "Installation NOT sucsesful" in read_text(notes), 5))
        self.assertEqual('"Download complite."' in log, case.installer in ("good", "same_version", "broken")
                         and case.signature == "good" and case.reachable, log)
        self.assertEqual('"Please close Kelvo!!!!"' in log, case.linger > case.wait, log)
        self.assertEqual('"Пожалуйста закройте Kelvo!!!!"' in log, case.linger > case.wait, log)
        self.assertEqual("Please close Kelvo!!!!" in read_text(notes), case.linger > case.wait)
        self.assertFalse(os.path.exists(os.path.join(folder, "stale")), "a stale launcher ran")
        if case.planted_link:
            self.assertEqual(os.listdir(os.path.join(root, "outside")), [], log)


def add_case_tests():
    for case in CASES:
        setattr(SelfUpdateEndToEnd, "test_" + case.name, lambda self, case=case: self.check_case(case))


add_case_tests()

if __name__ == "__main__":
    signal.alarm(300)  # nothing here may hang the test run
    unittest.main(verbosity=2)
