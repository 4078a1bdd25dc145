#!/usr/bin/env python3
"""Applications delivered by a real MTA into a local mailbox and read back from it:
mta_delivery_test.py PROGRAM

Debian's exim, through its sendmail command, with a configuration of the test's own that
delivers every address into one mbox file in a temporary folder, in the foreground (-odi). A
door-style run files its application and hands it to the documented deliver command; a plain
ALD.APP goes through the same pipe by hand. Needs root (exim keeps its privileges for a private
configuration only then) and exim: without them it is skipped."""

import email.policy
import mailbox
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
SENDMAIL = "/usr/sbin/sendmail"
SKIPPED = 77

EXIM_CONFIGURATION = """\
primary_hostname = aldoran.test
qualify_domain = aldoran.test
spool_directory = {folder}/spool
log_file_path = {folder}/log/%slog
keep_environment =
exim_user = root
exim_group = root
never_users =
begin routers
everyone:
  driver = accept
  transport = mailbox
begin transports
mailbox:
  driver = appendfile
  file = {folder}/box/mbox
  user = nobody
  group = nogroup
  mode = 0600
"""

# The replies of a complete artist's run, as a code page 437 caller's terminal sends them
# (0x89 e-diaeresis, 0x8F A-ring, 0x94 o-diaeresis, 0x82 e-acute).
REPLIES = [b"", b"Zo\x89 \x8fngstr\x94m", b"ZA", b"Zo\x89 Orl\x82ans", b"19", b"1 Elm",
           b"Irvine", b"CA", b"555-0100", b"a board", b"2", b"v1", b"v2", b"v3", b"ANSi",
           b"big", b"3", b"a", b"i", b"t", b"r", b""]


def shown(path):
    return subprocess.run([PROGRAM, "--show", path], check=True, capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8")).stdout.decode("utf-8")


class MtaDelivery(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        os.chmod(self.work, 0o755)  # the mailbox's folder is reached as nobody
        for folder in ("spool", "log", "box"):
            os.mkdir(os.path.join(self.work, folder))
        shutil.chown(os.path.join(self.work, "box"), "nobody", "nogroup")
        self.configuration = os.path.join(self.work, "exim.conf")
        with open(self.configuration, "w") as out:
            out.write(EXIM_CONFIGURATION.format(folder=self.work))
        self.mbox = os.path.join(self.work, "box", "mbox")
        self.sendmail = f"{SENDMAIL} -C {self.configuration} -oi -odi reader"

    def tearDown(self):
        shutil.rmtree(self.work)

    def log(self):
        path = os.path.join(self.work, "log", "mainlog")
        if not os.path.exists(path):
            return ""
        with open(path) as log:
            return log.read()

    def delivered(self, count):
        """The mailbox's messages once it holds `count` of them."""
        deadline = time.monotonic() + 120
        # "**" is a delivery that failed for good: no use waiting then.
        while time.monotonic() < deadline and " ** " not in self.log():
            if os.path.exists(self.mbox):
                box = mailbox.mbox(self.mbox, create=False)
                try:
                    raws = [box.get_bytes(key) for key in box.keys()]
                finally:
                    box.close()
                if len(raws) >= count:
                    return [email.message_from_bytes(raw, policy=email.policy.default)
                            for raw in raws]
            time.sleep(0.1)
        self.fail(f"{count} messages were not delivered; exim's log:\n{self.log()}")

    def check(self, message, path, subject, city):
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(message["Subject"], subject)
        # The MTA adds the sender and the identity.
        self.assertEqual(message["From"], "root <root@aldoran.test>")
        self.assertIsNotNone(message["Message-ID"])
        text, attachment = message.iter_parts()
        self.assertEqual(text.get_content_charset(), "utf-8")
        content = text.get_content()
        self.assertEqual(content, shown(path))
        self.assertIn("Handle: Zoë Ångström\n", content)
        self.assertIn("Real Name: Zoë Orléans\n", content)
        self.assertIn(f"City: {city}\n", content)
        self.assertEqual(attachment.get_filename(), os.path.basename(path))
        self.assertEqual(attachment.get_content(), data)

    def test_the_deliver_command_mails_each_filed_application(self):
        door = os.path.join(self.work, "door")
        os.mkdir(door)
        with open(os.path.join(door, "aldoran.ini"), "w") as out:
            out.write("[applications]\nfolder = store\n"
                      f"deliver = {PROGRAM} --mail \"$ALDORAN_APPLICATION\" | {self.sendmail}\n")
        run = subprocess.run([PROGRAM], input=b"".join(r + b"\r" for r in REPLIES), cwd=door,
                             capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(run.returncode, 0, run.stderr)
        filed = os.listdir(os.path.join(door, "store", "new"))
        self.assertEqual(len(filed), 1)
        self.assertTrue(filed[0].endswith("_ZONGSTRM.complete.APP"), filed)
        (message,) = self.delivered(1)
        self.check(message, os.path.join(door, "store", "new", filed[0]),
                   "Aldoran application: ZONGSTRM (complete)", "Irvine")

    def test_a_plain_application_file_through_the_pipe(self):
        path = os.path.join(self.work, "ALD.APP")
        with open(path, "wb") as out:
            # The general answers in the file's order, which puts the seventh asked last.
            # The file keeps what no line editor would: an escape sequence.
            general = REPLIES[1:10]
            general[5] = b"Irvine \x1b[2J"
            out.write(b"".join(r + b"\r\n" for r in general[:6] + general[8:] + general[6:8]))
            out.write(b" 2 \r\n")
        subprocess.run(f"{PROGRAM} --mail {path} | {self.sendmail}", shell=True, check=True)
        (message,) = self.delivered(1)
        self.check(message, path, "Aldoran application: Zoë Ångström", "Irvine \\x1b[2J")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if os.geteuid() != 0:
        print("skipped: exim keeps the privileges a private configuration needs only for root")
        sys.exit(SKIPPED)
    if not os.access(SENDMAIL, os.X_OK) or not os.access("/usr/sbin/exim4", os.X_OK):
        print(f"skipped: no exim at {SENDMAIL} (tools/install-deps.sh installs exim4-daemon-light)")
        sys.exit(SKIPPED)
    unittest.main()
