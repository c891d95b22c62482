#!/usr/bin/env python3
"""Hallwarden with a macros.xml and a schedule.xml that a hand edit left unreadable (an "&" not
written as "&amp;"): the start says so in the log and on standard error, every statement that would
change macros or scheduled events is refused with -17 and a log line naming the file and the reason,
and both files stay as they are, byte for byte. Mended, the files are read at the next start and the
same statements are stored. A file that is not there is an empty list: a change makes it.

Usage: unread_store_test.py <Hallwarden> <assembled start directory>"""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from hallwarden import Hallwarden  # noqa: E402
from program_test import Browser, form, FORM  # noqa: E402

PROGRAM, STARTDIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

MACROS = (b'<?xml version="1.0" encoding="ISO-8859-1"?>\r\n<macrolist>\r\n'
          b'  <macro>\r\n    <name>_Startup</name>\r\n    <desc>Doors</desc>\r\n'
          b"    <cmdText>SYSWRITETOLOG('doors');</cmdText>\r\n  </macro>\r\n"
          b'  <macro>\r\n    <name>Jazz</name>\r\n    <desc>Rhythm & blues</desc>\r\n'
          b"    <cmdText>SYSWRITETOLOG('jazz');</cmdText>\r\n  </macro>\r\n</macrolist>\r\n")
SCHEDULE = (b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<teventlist>\n  <tevent>\n    <id>1</id>\n'
            b'    <desc>Doors & bar</desc>\n    <eventdts>2031-01-06T09:00:00</eventdts>\n'
            b'    <rpttype>D</rpttype>\n    <rptamount>1</rptamount>\n    <rptmask>62</rptmask>\n'
            b'    <commands>\n      <seq>1</seq>\n      <macro>Jazz</macro>\n    </commands>\n  </tevent>\n'
            b'</teventlist>\n')

# Each changing statement, one per form, with the store it would change and what its log line names.
CHANGES = (
    ("SYSADDMACRO('PlayJazz', 'Plays jazz', 'SYSWRITETOLOG(''jazz'');');", "macros.xml",
     "SYSADDMACRO: Macro [PlayJazz] was refused: "),
    ("SYSDELMACRO('Jazz');", "macros.xml", "SYSDELMACRO: The deletion of macro [Jazz] was refused: "),
    ("SYSADDSCHEDULE('Jazz soon', 2031, 2, 3, 10, 0, 0, 'N', 0, 0, 0, 0, 0, 'NEWID');", "schedule.xml",
     "SYSADDSCHEDULE: Event [Jazz soon] was refused: "),
    ("SYSADDSCHEDULEMACRO(1, 2, 'Jazz');", "schedule.xml", "SYSADDSCHEDULEMACRO: Macro [Jazz] of event 1 was refused: "),
    ("SYSUPDSCHEDULE(1, 2032, 1, 5, 8, 0, 0, 'W', 1, 0, 0, 0, 0, 'Doors later');", "schedule.xml",
     "SYSUPDSCHEDULE: The change of event 1 was refused: "),
    ("SYSDELSCHEDULE(1);", "schedule.xml", "SYSDELSCHEDULE: The deletion of event 1 was refused: "),
)
UNREAD = "config\\%s cannot be read (line %d: "
UNTIL = "; nothing is changed until the file is mended and Hallwarden started again."


def with_files(files):
    """A start directory step that writes each (name, bytes) into config, or removes it for None."""
    def prepare(directory):
        for name, content in files.items():
            path = os.path.join(directory, "config", name)
            if content is None:
                os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)

    return prepare


class UnreadStore(unittest.TestCase):
    def setUp(self):
        self.server = None

    def tearDown(self):
        if self.server:
            try:
                code = self.server.stop()
                errors = self.server.errors()
                self.assertEqual(code, 0, errors)
                self.assertNotIn("Sanitizer", errors)
            finally:
                self.server.cleanup()

    def config(self, name):
        path = os.path.join(self.server.dir, "config", name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def run_forms(self, statements, first_id):
        """Posts each statement as its own form and waits until the program has run them all."""
        browser = Browser(self.server)
        browser.request("GET", "/")
        for number, statement in enumerate(statements, first_id):
            status, _, _ = browser.request("POST", "/COMMAND", body=form(COMMANDID=str(number), COMMAND=statement),
                                           headers=FORM)
            self.assertEqual(status, 200, statement)
        marker = "ran forms from %d" % first_id
        browser.request("POST", "/COMMAND", body=form(COMMAND="SYSWRITETOLOG('%s');" % marker), headers=FORM)
        browser.close()
        self.assertTrue(self.server.wait_log(marker), self.server.log())

    def test_changes_to_files_that_could_not_be_read_are_refused_and_the_files_kept(self):
        self.server = Hallwarden(PROGRAM, STARTDIR, prepare=with_files({"macros.xml": MACROS,
                                                                         "schedule.xml": SCHEDULE})).start()
        self.assertTrue(self.server.wait_log("InitSchedEventManager: Error code -2"), self.server.log())
        log, errors = self.server.log(), self.server.errors()
        self.assertIn("InitMacroManager: Error code -2 when reading macros. Check your macros.xml file.", log)
        for step, name, line, refused in (
                ("InitMacroManager", "macros.xml", 10, "no macro can be added or deleted"),
                ("InitSchedEventManager", "schedule.xml", 5, "no scheduled event can be added, changed or deleted")):
            said = re.escape(step + ": ") + r"[^\n]*\\" + re.escape(
                UNREAD % (name, line) + "xmlParseEntityRef: no name); it stays as it is, and %s until it is mended "
                "and Hallwarden started again." % refused)
            self.assertRegex(log, said)
            self.assertRegex(errors, "Hallwarden: " + said, "said on standard error at the start")

        self.run_forms([statement for statement, _, _ in CHANGES], 101)
        log = self.server.log()
        for number, (statement, name, line) in enumerate(CHANGES, 101):
            self.assertIn("CommandID: %d, Error -17 when executing statement num 1" % number, log, statement)
            said = [text for text in log.splitlines() if line in text]
            self.assertEqual(len(said), 1, statement + "\n" + log)
            self.assertIn("config\\%s cannot be read (line " % name, said[0])
            self.assertTrue(said[0].endswith(UNTIL), said[0])
        self.assertEqual(self.config("macros.xml"), MACROS, "macros.xml stays as it was, byte for byte")
        self.assertEqual(self.config("schedule.xml"), SCHEDULE, "schedule.xml stays as it was, byte for byte")
        self.assertIsNone(self.config("macros.xml.new"))
        self.assertIsNone(self.config("schedule.xml.new"))

        # Mended, the files are read at the next start, and the same changes are stored.
        self.assertEqual(self.server.stop(), 0)
        with_files({"macros.xml": MACROS.replace(b" & ", b" &amp; "),
                    "schedule.xml": SCHEDULE.replace(b" & ", b" &amp; ")})(self.server.dir)
        self.server.start()
        self.assertTrue(self.server.wait_log("InitSchedEventManager: Read 1 scheduled events OK."), self.server.log())
        self.assertIn("InitMacroManager: Read 2 macros OK.", self.server.log())
        self.run_forms([statement for statement, _, _ in CHANGES[:5]], 201)
        self.assertNotRegex(self.server.log(), r"CommandID: 2\d\d, Error")
        macros, schedule = self.config("macros.xml"), self.config("schedule.xml")
        for kept in (b"<name>_Startup</name>", b"<name>PlayJazz</name>"):
            self.assertIn(kept, macros)
        self.assertNotIn(b"<name>Jazz</name>", macros)
        for kept in (b"<id>1</id>", b"<desc>Doors later</desc>", b"<id>2</id>", b"<desc>Jazz soon</desc>"):
            self.assertIn(kept, schedule)

    def test_files_that_are_not_there_are_empty_lists_a_change_makes(self):
        self.server = Hallwarden(PROGRAM, STARTDIR, prepare=with_files({"macros.xml": None,
                                                                         "schedule.xml": None})).start()
        self.assertTrue(self.server.wait_log("InitSchedEventManager: Error code -2"), self.server.log())
        self.assertNotIn("cannot be read", self.server.log())
        self.assertNotIn("cannot be read", self.server.errors())
        self.run_forms([CHANGES[0][0], CHANGES[2][0]], 301)
        self.assertNotRegex(self.server.log(), r"CommandID: 3\d\d, Error")
        self.assertIn(b"<name>PlayJazz</name>", self.config("macros.xml"))
        self.assertIn(b"<desc>Jazz soon</desc>", self.config("schedule.xml"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
