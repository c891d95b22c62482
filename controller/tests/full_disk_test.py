#!/usr/bin/env python3
"""Hallwarden with its config folder on a small tmpfs filled to the last byte: every statement that
changes macros or scheduled events is refused with -16 and a log line, what the controller holds
stays what the files hold, across a restart; with room again the same statements are stored.

Mounting the tmpfs needs root: without it the test says so and ends with 77 (skipped).

Usage: full_disk_test.py <Hallwarden> <assembled start directory>"""
import os
import subprocess
import sys
import unittest
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from hallwarden import Hallwarden  # noqa: E402
from program_test import Browser, form, FORM, with_schedule  # noqa: E402

PROGRAM, STARTDIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

SCHEDULE = """<?xml version="1.0" encoding="ISO-8859-1"?>
<teventlist>
  <tevent>
    <id>1</id>
    <desc>Doors</desc>
    <eventdts>2031-01-06T09:00:00</eventdts>
    <rpttype>D</rpttype>
    <rptamount>1</rptamount>
    <rptmask>62</rptmask>
    <commands>
      <seq>1</seq>
      <macro>_Startup</macro>
    </commands>
  </tevent>
</teventlist>
"""

# Each changing statement, one per form, with what its log line names.
CHANGES = (
    ("SYSADDMACRO('PlayJazz', 'Plays jazz', 'SYSWRITETOLOG(''jazz'');');",
     "SYSADDMACRO: Macro [PlayJazz] could not be stored"),
    ("SYSDELMACRO('_Startup');", "SYSDELMACRO: The deletion of macro [_Startup] could not be stored"),
    ("SYSADDSCHEDULE('Jazz soon', 2031, 2, 3, 10, 0, 0, 'N', 0, 0, 0, 0, 0, 'NEWID');",
     "SYSADDSCHEDULE: Event [Jazz soon] could not be stored"),
    ("SYSADDSCHEDULEMACRO(1, 2, '_Startup');", "SYSADDSCHEDULEMACRO: Macro [_Startup] of event 1 could not be stored"),
    ("SYSUPDSCHEDULE(1, 2032, 1, 5, 8, 0, 0, 'W', 1, 0, 0, 0, 0, 'Doors later');",
     "SYSUPDSCHEDULE: The change of event 1 could not be stored"),
    ("SYSDELSCHEDULE(1);", "SYSDELSCHEDULE: The deletion of event 1 could not be stored"),
)
QUERY = "SYSQRYMACROS(MN, MD); SYSQRYSCHEDEVENTS(I, D, S, T, A, E); SYSQRYSCHEDEVENTID(1, ED, ES, ET, EA, EE, EM);"


def mount_small_disk(folder):
    """Mounts a 64 KiB tmpfs over the folder, keeping the files it held; false without root."""
    saved = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            saved[name] = f.read()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        return False
    for name, content in saved.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    return True


def fill(folder):
    """Writes a filler file until the disk is full; its path."""
    path = os.path.join(folder, "filler")
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"x" * 1024)
        except OSError:
            pass
    # The last bytes: a page may still take a few.
    with open(path, "ab", buffering=0) as f:
        try:
            while True:
                f.write(b"x")
        except OSError:
            pass
    return path


class FullDisk(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mounted = None

        def prepare(directory):
            with_schedule(SCHEDULE)(directory)
            config = os.path.join(directory, "config")
            if mount_small_disk(config):
                cls.mounted = config

        cls.server = Hallwarden(PROGRAM, STARTDIR, prepare=prepare)
        if not cls.mounted:
            cls.server.cleanup()
            print("skipped: mounting a tmpfs needs root")
            sys.exit(77)

    @classmethod
    def tearDownClass(cls):
        try:
            code = cls.server.stop()
            assert code == 0 and "Sanitizer" not in cls.server.errors(), cls.server.errors()
        finally:
            subprocess.run(["umount", "-l", cls.mounted])
            cls.server.cleanup()

    def config(self, name):
        with open(os.path.join(self.mounted, name), encoding="latin-1") as f:
            return f.read()

    def post(self, browser, statement, command_id):
        status, _, _ = browser.request("POST", "/COMMAND", body=form(COMMANDID=command_id, COMMAND=statement),
                                       headers=FORM)
        self.assertEqual(status, 200, statement)

    def held(self):
        """What the controller holds, read back through its own query statements."""
        browser = Browser(self.server)
        browser.request("GET", "/")
        browser.request("POST", "/COMMAND", body=form(COMMAND=QUERY), headers=FORM)
        _, body, _ = browser.request("GET", "/DEBUG")
        browser.close()
        document = xml.dom.minidom.parseString(body.encode("latin-1"))
        values = {}
        for item in document.getElementsByTagName("varItem"):
            name = item.getElementsByTagName("varName")[0].firstChild.data
            texts = [v.firstChild.data if v.firstChild else "" for v in
                     item.getElementsByTagName("varValue") + item.getElementsByTagName("arrayValue")]
            if name in ("MN", "MD", "I", "D", "S", "T", "A", "E", "ED", "ES", "ET", "EA", "EE", "EM"):
                values[name] = texts
        self.assertEqual(len(values), 14, body)
        return values

    def test_changes_a_full_disk_cannot_store_are_refused_kept_out_and_stored_once_there_is_room(self):
        self.server.start()
        self.assertTrue(self.server.wait_log("InitSchedEventManager: Read 1 scheduled events OK."))
        macros, schedule = self.config("macros.xml"), self.config("schedule.xml")
        held = self.held()
        filler = fill(self.mounted)
        browser = Browser(self.server)
        browser.request("GET", "/")
        for number, (statement, line) in enumerate(CHANGES, 1):
            self.post(browser, statement, str(100 + number))
            refused = "CommandID: %d, Error -16 when executing statement num 1" % (100 + number)
            self.assertTrue(self.server.wait_log(refused), statement + "\n" + self.server.log())
            self.assertIn(line + " (No space left on device); nothing was changed.", self.server.log())
        browser.close()
        self.assertEqual(self.held(), held, "the controller holds what the files hold")
        self.assertEqual((self.config("macros.xml"), self.config("schedule.xml")), (macros, schedule))
        self.assertFalse(os.path.exists(os.path.join(self.mounted, "macros.xml.new")))

        self.assertEqual(self.server.stop(), 0)
        self.server.start()
        self.assertTrue(self.server.wait_log("InitMacroManager: Read 1 macros OK."))
        self.assertIn("InitSchedEventManager: Read 1 scheduled events OK.", self.server.log())
        self.assertEqual(self.held(), held, "after a restart too")

        # With room again, the same statements are stored (the deletions last, as they stand).
        os.remove(filler)
        browser = Browser(self.server)
        browser.request("GET", "/")
        for number, (statement, _) in enumerate(CHANGES[:5], 200):
            self.post(browser, statement, str(number))
        self.post(browser, "SYSWRITETOLOG('stored them');", "299")
        self.assertTrue(self.server.wait_log("stored them"))
        browser.close()
        self.assertNotRegex(self.server.log(), r"CommandID: 2\d\d, Error")
        self.assertIn("<name>PlayJazz</name>", self.config("macros.xml"))
        self.assertNotIn("<name>_Startup</name>", self.config("macros.xml"))
        self.assertIn("<desc>Doors later</desc>", self.config("schedule.xml"))
        self.assertIn("<desc>Jazz soon</desc>", self.config("schedule.xml"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
