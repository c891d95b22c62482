#!/usr/bin/env python3
"""docs/CONTROLLER.md is run, not only read: every statement the executor runs has its section, and
every example of the manual is run against a controller: the tables of examples in their order, in
one session, with a python3 stand-in device as device 1, each checked for its documented result, log
line, variables and the arguments the device received; and the curl lines as written, on the test's
port. A documented code changed, or an example's arguments swapped, fails here.

Usage: controller_doc_test.py <source folder> [<Hallwarden> <assembled start directory>]"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import xml.dom.minidom

TOP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
PROGRAM = os.path.abspath(sys.argv[2]) if len(sys.argv) > 3 else None
STARTDIR = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
MANUAL = os.path.join(TOP, "docs", "CONTROLLER.md")
FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def manual():
    with open(MANUAL, encoding="utf-8") as document:
        return document.read()


def examples(text):
    """The rows of every table of examples: (statement, result, then)."""
    rows = []
    for line in text.splitlines():
        match = re.match(r"^\| `(.+?)` \| (-?\d+) \| (.*) \|$", line)
        if match:
            rows.append((match.group(1), int(match.group(2)), match.group(3).strip()))
    return rows


def values_of(text):
    """`A` = `x`, `y` (or (empty), (none)) items of a Then cell: {name: [texts]}."""
    wanted = {}
    for item in text.split("; "):
        match = re.match(r"^`(\w+)` = (.*)$", item.strip())
        if not match:
            return None
        rest = match.group(2).strip()
        wanted[match.group(1)] = ([""] if rest == "(empty)" else ["*NONE*"] if rest == "(none)"
                                  else re.findall(r"`([^`]*)`", rest))
    return wanted


def curl_blocks(text):
    """The indented blocks of shell lines that call curl, each as one script."""
    blocks, current = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("    "):
            current.append(line[4:])
            continue
        if current and any(part.startswith("curl ") for part in current):
            blocks.append("\n".join(current))
        current = []
    return blocks


class ControllerDocument(unittest.TestCase):
    def test_every_statement_of_the_executor_has_its_section(self):
        with open(os.path.join(TOP, "controller", "StatementExecutor.cpp")) as source:
            statements = set(re.findall(r'keyword == "([A-Z]+)"', source.read()))
        self.assertGreaterEqual(len(statements), 17, "the executor's statements were found")
        sections = set(re.findall(r"^### ([A-Z]+)$", manual(), re.M))
        self.assertEqual(sorted(statements - sections), [], "statements without a section")
        self.assertEqual(sorted(sections - statements), [], "sections of statements the executor does not run")

    def test_every_section_shows_examples(self):
        sections = re.split(r"^### ", manual(), flags=re.M)[1:]
        for section in sections:
            name = section.split("\n", 1)[0]
            self.assertTrue(examples(section), "the section %s has no table of examples" % name)


@unittest.skipIf(PROGRAM is None, "run with the program and its start directory")
class ManualRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from program_test import FakeDevice
        cls.folder = tempfile.mkdtemp(prefix="hallwarden-manual-")
        cls.device = FakeDevice("echo", cls.folder)
        cls.servers = []

    def start(self):
        """A controller of its own whose device 1 is the stand-in device."""
        from hallwarden import Hallwarden
        from program_test import write_project
        device = self.device

        def project(directory):
            write_project(directory, ((1, "Tonebarn", "127.0.0.1", device.port),))

        self.servers.append(Hallwarden(PROGRAM, STARTDIR, prepare=project).start())
        return self.servers[-1]

    @classmethod
    def tearDownClass(cls):
        from program_test import end_server
        try:
            for server in cls.servers:
                end_server(server)
        finally:
            cls.device.stop()
            shutil.rmtree(cls.folder, ignore_errors=True)

    def variables(self, browser):
        _, body, _ = browser.request("GET", "/DEBUG")
        values = {}
        for item in xml.dom.minidom.parseString(body.encode("latin-1")).getElementsByTagName("varItem"):
            name = item.getElementsByTagName("varName")[0].firstChild.data
            values[name.upper()] = [v.firstChild.data if v.firstChild else "" for v in
                                    item.getElementsByTagName("varValue") + item.getElementsByTagName("arrayValue")]
        return values

    def check(self, server, browser, statement, result, then):
        log_before = len(server.log())
        requests_before = len(self.device.requests())
        status, _, _ = browser.request("POST", "/COMMAND", headers=FORM,
                                       body=urllib.parse.urlencode({"COMMANDID": "1", "COMMAND": statement}))
        self.assertIn(status, (200, 204))
        browser.request("POST", "/COMMAND", headers=FORM,
                        body=urllib.parse.urlencode({"COMMANDID": "2", "COMMAND": "SYSWRITETOLOG('example done');"}))
        self.assertTrue(server.wait_log("example done"))
        log = server.log()[log_before:]
        errors = re.findall(r"CommandID: 1, Error (-?\d+) when executing", log)
        parsing = re.findall(r"CommandID: 1, Error parsing .*", log)
        self.assertEqual(parsing, [], "the example parses")
        if result < 0:
            self.assertIn(str(result), errors, "the documented result\n" + log)
        else:
            self.assertEqual(errors, [], "no statement fails\n" + log)
            self.assertEqual("added action" in log, result == 0, "0: a device action was sent\n" + log)
        if then == "—":
            return
        if then.startswith("log `"):
            self.assertIn(then[5:-1], log)
            return
        sent = re.match(r"^device gets `(\w+)`: (.*)$", then)
        if sent:
            requests = self.device.requests()[requests_before:]
            self.assertEqual(len(requests), 1, "one document went to the device")
            action = re.search(r"<action>(.*?)</action>", requests[0]["body"], re.S).group(1)
            self.assertIn("<actionName>%s</actionName>" % sent.group(1), action)
            arguments = [(re.search(r"<name>(.*?)</name>", argument).group(1),
                          (re.search(r"<value>(.*?)</value>", argument) or re.match("()", "")).group(1))
                         for argument in re.findall(r"<argument>(.*?)</argument>", action, re.S)]
            self.assertEqual(arguments, re.findall(r"`(\w+)` = `([^`]*)`", sent.group(2)))
            return
        wanted = values_of(then)
        self.assertIsNotNone(wanted, "a Then cell the test reads: " + then)
        values = self.variables(browser)
        for name, texts in wanted.items():
            self.assertEqual(values.get(name.upper()), texts, name)

    def test_the_tables_of_examples_do_what_they_show(self):
        from program_test import Browser
        server = self.start()
        browser = Browser(server)
        browser.request("GET", "/")
        rows = examples(manual())
        self.assertGreaterEqual(len(rows), 40)
        for statement, result, then in rows:
            with self.subTest(statement=statement):
                self.check(server, browser, statement, result, then)
        # The log lines the manual lists for statements are the ones the examples wrote.
        log = server.log()
        for line in re.findall(r"^\| `(SYS[A-Z]+: [^`]*)` \|", manual(), re.M):
            if "could not be stored" in line:
                continue  # a full disk: controller/tests/full_disk_test.py
            if "was refused: " in line:
                continue  # a file that could not be read: controller/tests/unread_store_test.py
            self.assertIn(line.split("...")[0], log)

    def test_the_curl_lines_do_what_they_say(self):
        server = self.start()
        blocks = curl_blocks(manual())
        self.assertEqual(len(blocks), 2, "the two curl examples")
        jar = os.path.join(server.root, "cookies")
        outputs = []
        for block in blocks:
            script = block.replace("127.0.0.1:8080", "127.0.0.1:%d" % server.port).replace(
                "/tmp/hallwarden-cookies", jar)
            if not script.startswith("jar="):
                script = "jar=%s\n%s" % (jar, script)
            result = subprocess.run(["bash", "-e", "-c", script], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            outputs.append(result.stdout.decode("latin-1"))
        self.assertIn("<title>Quaverhouse control</title>", outputs[0], "the page SYSNEXTPAGE named")
        variables = xml.dom.minidom.parseString(outputs[1].encode("latin-1"))
        found = {item.getElementsByTagName("varName")[0].firstChild.data:
                 item.getElementsByTagName("varValue")[0].firstChild.data
                 for item in variables.getElementsByTagName("varItem") if item.getElementsByTagName("varValue")
                 and item.getElementsByTagName("varValue")[0].firstChild}
        self.assertEqual((found.get("NAME"), found.get("EVENTID")), ("Bar", "1"))
        self.assertNotIn("Error", server.log())
        with open(os.path.join(server.dir, "config", "schedule.xml")) as f:
            schedule = f.read()
        self.assertIn("<desc>Jazz soon</desc>", schedule)
        self.assertIn("<macro>PlayJazz</macro>", schedule)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
