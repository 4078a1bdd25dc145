#!/usr/bin/env python3
"""--mail's messages read back by Python's email package as a mail reader would:
mail_message_test.py PROGRAM

Each message must parse without a defect, its subject must decode to the handle in UTF-8, its
text part to what --show prints in a UTF-8 locale, its attachment to the file's bytes, and every
line must be seven-bit and short enough for any relay."""

import email.parser
import email.policy
import email.utils
import mailbox
import os
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
FILED = "20261225T210543Z_node3_pid12345_ZONGSTRM.complete.APP"
FILED_TIME = 1798232743  # 2026-12-25T21:05:43Z


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


# A complete artist's application in code page 437 (0x89 e-diaeresis, 0x8F A-ring, 0x94
# o-diaeresis, 0x82 e-acute), with the escape sequences an applicant could type.
ARTIST = crlf(b"Zo\x89 \x8fngstr\x94m", b"ZA", b"Zo\x89 Orl\x82ans \x1b[2J", b"19",
              b"\x9b6n", b"Irvine", b"a board\x07", b"CA", b"555-0100", b" 2 ", b"v1", b"v2",
              b"v3", b"ANSi", b"From the start", b".", b"a", b"i", b"t  ", b"r")


def run(arguments, locale="C.UTF-8", cwd=None):
    environment = dict(os.environ, LC_ALL=locale)
    return subprocess.run([PROGRAM] + arguments, capture_output=True, cwd=cwd, env=environment)


class MailMessage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def put(self, name, data, modified=None):
        path = os.path.join(self.path, name)
        with open(path, "wb") as out:
            out.write(data)
        if modified is not None:
            os.utime(path, (modified, modified))
        return path

    def check_relay_safe(self, raw):
        for number, line in enumerate(raw.split(b"\n"), 1):
            self.assertLessEqual(len(line), 78, f"line {number}: {line!r}")
            self.assertTrue(all(0x20 <= b < 0x7F for b in line), f"line {number}: {line!r}")
            # A relay may strip blanks at the end of a line; quoted-printable escapes them.
            self.assertFalse(line.endswith(b" "), f"line {number}: {line!r}")
        self.assertNotIn(b"\r", raw)

    def read_back(self, raw, name, data, subject, date):
        """The message as a reader sees it; returns its text part."""
        self.check_relay_safe(raw)
        message = email.parser.BytesParser(policy=email.policy.default).parsebytes(raw)
        self.assertEqual(message.defects, [])
        self.assertEqual(message["Subject"], subject)
        self.assertEqual(email.utils.parsedate_to_datetime(message["Date"]).timestamp(), date)
        self.assertEqual(message["MIME-Version"], "1.0")
        self.assertIsNone(message["To"])
        self.assertIsNone(message["From"])
        self.assertEqual(message.get_content_type(), "multipart/mixed")
        text, attachment = message.iter_parts()
        self.assertEqual(text.get_content_type(), "text/plain")
        self.assertEqual(text.get_content_charset(), "utf-8")
        self.assertEqual(attachment.get_content_type(), "application/octet-stream")
        self.assertEqual(attachment.get_content_disposition(), "attachment")
        self.assertEqual(attachment.get_filename(), name)
        self.assertEqual(attachment.get_content(), data)
        for part in (text, attachment):
            self.assertEqual(part.defects, [])
        content = text.get_content()
        # Nothing a reader's terminal would act on: no C0 or C1 control but the line feed.
        controls = [c for c in content if c != "\n" and (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0)]
        self.assertEqual(controls, [])
        return content

    def shown(self, path):
        shown = run(["--show", path])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return shown.stdout.decode("utf-8")

    def test_filed_application_in_any_locale(self):
        path = self.put(FILED, ARTIST)
        for locale in ("C.UTF-8", "C", "POSIX"):
            mailed = run(["--mail", path], locale=locale)
            self.assertEqual((mailed.returncode, mailed.stderr), (0, b""), locale)
            text = self.read_back(mailed.stdout, FILED, ARTIST,
                                  "Aldoran application: ZONGSTRM (complete)", FILED_TIME)
            self.assertEqual(text, self.shown(path), locale)
            self.assertIn("Handle: Zoë Ångström\n", text)
            self.assertIn("Real Name: Zoë Orléans \\x1b[2J\n", text)

    def test_other_files_take_the_handle_line_and_the_time_changed(self):
        cases = [
            # name, file, subject
            ("ALD.APP", ARTIST, "Aldoran application: Zoë Ångström"),
            ("ALD.APP", crlf(b"=?UTF-8?Q?=1B=5B2J?=", b"x"),
             "Aldoran application: =?UTF-8?Q?=1B=5B2J?="),
            ("ALD.APP", crlf(b"Mal\x1b]0;owned\x07ice  two  blanks "),
             "Aldoran application: Mal\\x1b]0;owned\\x07ice  two  blanks "),
            ("ALD.APP", crlf(b"\x8f" * 100), "Aldoran application: " + "Å" * 80 + "..."),
            ("ALD.APP", b"", "Aldoran application: NONAME"),
            ("ALD.APP", crlf(b"") + crlf(b"SH"), "Aldoran application: NONAME"),
            ("Zoë's \"application\" of the year, under a name far too long for a line.APP",
             crlf(b"Plain"), "Aldoran application: Plain"),
            # A writing name, mailed from tmp/.
            ("20261225T210543Z_node3_pid12345_ZONGSTRM.APP", ARTIST,
             "Aldoran application: ZONGSTRM (not filed yet)"),
        ]
        for name, data, subject in cases:
            with self.subTest(name=name, data=data):
                path = self.put(name, data, modified=1700000000)
                mailed = run(["--mail", path])
                self.assertEqual((mailed.returncode, mailed.stderr), (0, b""))
                date = FILED_TIME if name.startswith("2026") else 1700000000
                text = self.read_back(mailed.stdout, name, data, subject, date)
                self.assertEqual(text, self.shown(path))

    def test_several_files_are_an_mbox_of_one_message_each(self):
        first = self.put(FILED, ARTIST)
        second = self.put("ALD.APP", crlf(b"From here", b"SH"), modified=1700000000)
        mailed = run(["--mail", first, second])
        self.assertEqual((mailed.returncode, mailed.stderr), (0, b""))
        self.assertTrue(mailed.stdout.startswith(b"From aldoran Fri Dec 25 21:05:43 2026\n"))
        box_path = self.put("box", mailed.stdout)
        box = mailbox.mbox(box_path, factory=None, create=False)
        try:
            messages = [box.get_bytes(key) for key in box.keys()]
        finally:
            box.close()
        self.assertEqual(len(messages), 2)
        for raw, path in zip(messages, (first, second)):
            alone = run(["--mail", path])
            self.assertEqual(raw, alone.stdout)

    def test_unreadable_files_are_named_and_the_others_mailed(self):
        path = self.put(FILED, ARTIST)
        missing = os.path.join(self.path, "gone.APP")
        alone = run(["--mail", missing])
        self.assertEqual((alone.returncode, alone.stdout), (66, b""))
        self.assertIn(b"gone.APP: No such file or directory", alone.stderr)
        both = run(["--mail", missing, path])
        self.assertEqual(both.returncode, 66)
        box = mailbox.mbox(self.put("box", both.stdout), create=False)
        self.assertEqual(len(box), 1)
        box.close()
        large = self.put("LARGE.APP", b"x" * (1024 * 1024 + 1))
        too_large = run(["--mail", large])
        self.assertEqual((too_large.returncode, too_large.stdout), (66, b""))
        self.assertIn(b"LARGE.APP: not mailed: larger than 1 MiB", too_large.stderr)
        with open("/dev/full", "wb") as full:
            unwritable = subprocess.run([PROGRAM, "--mail", path], stdout=full,
                                        stderr=subprocess.PIPE)
        self.assertEqual(unwritable.returncode, 74)
        self.assertIn(b"standard output: No space left on device", unwritable.stderr)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
