#!/usr/bin/env python3
"""Runs docs/CONTROL-PORT.md on the demo jukebox: scripts/demo.sh makes a fresh demo library in a
folder of its own and starts the build's Tonebarn on a free port; every curl line of the walk is run as
the manual gives it (only the port changed), its answer compared with the code and message the manual
states, and the effect the manual states checked with the queries of scripts/control_port_doc.py; then
every refused request of the manual is sent and must be refused as the manual says.

Usage: control_port_examples_test.py <source folder> <build folder>"""
import glob
import importlib.util
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.dom.minidom

TOP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..")
BUILD = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(TOP, "build")

spec = importlib.util.spec_from_file_location("control_port_doc", os.path.join(TOP, "scripts", "control_port_doc.py"))
doc = importlib.util.module_from_spec(spec)
spec.loader.exec_module(doc)


sys.path.insert(0, os.path.join(TOP, "scripts"))
from free_port import free_port  # noqa: E402


def read_answer(reply):
    """(code, message, {out argument: text or list of texts}) of the first action of an answer."""
    document = xml.dom.minidom.parseString(reply)
    answer = document.getElementsByTagName("actionResponse")[0]

    def child(node, name):
        found = [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE and c.tagName == name]
        return found[0] if found else None

    def text_of(node):
        return "".join(c.data for c in node.childNodes if c.nodeType == c.TEXT_NODE) if node is not None else ""

    values = {}
    for argument in answer.getElementsByTagName("argument"):
        name = text_of(child(argument, "name"))
        items = argument.getElementsByTagName("arrayValue")
        values[name] = [text_of(item) for item in items] if child(argument, "arrayCount") is not None \
            else text_of(child(argument, "value"))
    return int(text_of(child(answer, "actionReturnCode"))), text_of(child(answer, "actionReturnMsg")), values


class DemoJukebox:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qh-port-examples-")
        self.port = free_port()
        # The demo's songs last six seconds, and the walk reads a song it started several steps earlier:
        # on a loaded machine a song would end on the way and the zone move on. At a hundredth of real
        # time no song of the walk ends while the walk runs.
        environment = dict(os.environ, QH_SKIP_SETUP="1", QH_SKIP_BUILD="1", QH_BUILD_DIR=BUILD, QH_CLOCK_RATE="0.01")
        self.output = open(os.path.join(self.folder, "demo.out"), "w")
        self.process = subprocess.Popen(
            ["bash", os.path.join(TOP, "scripts", "demo.sh"), "--fresh", "--dir", os.path.join(self.folder, "demo"),
             "--port", str(self.port)], stdout=self.output, stderr=subprocess.STDOUT, env=environment,
            start_new_session=True)

    def post(self, document, timeout=60):
        result = subprocess.run(["curl", "-s", "-m", str(timeout), "-H", "Content-Type: text/xml", "--data-binary",
                                 document, "http://127.0.0.1:%d/control" % self.port],
                                capture_output=True, text=True, encoding="iso-8859-1")
        return result.stdout

    def wait_until_serving(self, seconds=240):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if "<actionReturnCode>0</actionReturnCode>" in self.post(
                    doc.action_document("QryStreamList", 0, [], ["StreamList"]), timeout=5):
                return True
            time.sleep(0.5)
        return False

    def log_text(self):
        text = ""
        for path in glob.glob(os.path.join(self.folder, "demo", "startdir", "Logs", "*.log")):
            with open(path, encoding="iso-8859-1") as log:
                text += log.read()
        return text

    def stop(self):
        if self.process.poll() is None:
            self.post(doc.action_document("SvcShutdown", 0, [], []), timeout=10)
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.output.close()

    def demo_output(self):
        with open(os.path.join(self.folder, "demo.out"), encoding="iso-8859-1", errors="replace") as out:
            return out.read()[-4000:]

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def manual_steps():
    """(action, curl line, code, message) of each step of the manual's walk, in order."""
    with open(doc.DOCUMENT) as manual:
        text = manual.read()
    walk = text[text.index("## A walk through the demo library"):text.index("## Refused requests")]
    steps = []
    for block in re.split(r"^### Step \d+: ", walk, flags=re.M)[1:]:
        action = block.split("\n", 1)[0].strip()
        curl = re.search(r"^    (curl .*)$", block, re.M).group(1)
        answer = re.search(r"^Answers `(-?\d+)`(?: `([^`]*)`| with an empty message)\.", block, re.M)
        steps.append((action, curl, int(answer.group(1)), answer.group(2) or ""))
    return steps


class ManualOnTheDemo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in ("Tonebarn", "qh_make_demo_library", "qhregsvr", "Quillmark.so"):
            if not os.path.exists(os.path.join(BUILD, "bin", program)):
                raise AssertionError("the build has no %s: build the whole project first" % program)
        cls.jukebox = DemoJukebox()
        if not cls.jukebox.wait_until_serving():
            output = cls.jukebox.demo_output()
            cls.jukebox.stop()
            cls.jukebox.remove()
            raise AssertionError("the demo jukebox did not serve its control port:\n" + output)

    @classmethod
    def tearDownClass(cls):
        cls.jukebox.stop()
        cls.jukebox.remove()

    table = doc.table_arguments()

    def answer_of(self, check):
        _, action, zone, name = check
        return read_answer(self.jukebox.post(doc.action_document(action, zone, [], doc.out_names(action, self.table))))[2].get(name)

    def run_check(self, label, check):
        if check[0] == "value":
            _, action, zone, name, expected = check
            # With every out argument of the query: the count lists answer only beside their names.
            reply = self.jukebox.post(doc.action_document(action, zone, [], doc.out_names(action, self.table)))
            got = read_answer(reply)[2].get(name)
            if isinstance(expected, list) and got == "":
                got = []  # an empty list answers as an empty value
            self.assertEqual(got, expected, "%s: %s\n%s" % (label, doc.check_words(check), reply))
        elif check[0] == "same":
            pass  # compared around the request by refuse()
        elif check[0] == "code":
            _, action, zone, arguments, expected = check
            self.assertEqual(read_answer(self.jukebox.post(doc.action_document(action, zone, arguments, [])))[0],
                             expected, "%s: %s" % (label, doc.check_words(check)))
        else:
            self.assertIn(check[1], self.jukebox.log_text(), "%s: %s" % (label, doc.check_words(check)))

    def test_1_every_step_of_the_walk_does_what_the_manual_says(self):
        steps = manual_steps()
        self.assertEqual([step[0] for step in steps], [step["action"] for step in doc.EXAMPLES])
        for (action, curl, number, message), step in zip(steps, doc.EXAMPLES):
            label = "step %s %s" % (steps.index((action, curl, number, message)) + 1, action)
            command = shlex.split(curl.replace("http://127.0.0.1:%d/" % doc.PORT,
                                               "http://127.0.0.1:%d/" % self.jukebox.port))
            self.assertEqual(command[0], "curl")
            reply = subprocess.run(command + ["-m", "60"], capture_output=True, text=True,
                                   encoding="iso-8859-1").stdout
            self.assertIn("<actionResponseList>", reply, label)
            got_code, got_message, values = read_answer(reply)
            self.assertEqual((got_code, got_message), (number, message), label + ": " + reply)
            for check in step["checks"]:
                if check[0] == "answer":
                    self.assertEqual(values.get(check[1]), check[2], "%s: %s\n%s" % (label, doc.check_words(check), reply))
                else:
                    self.run_check(label, check)

    def test_2_every_refusal_of_the_manual_is_refused(self):
        for refusal in doc.REFUSALS:
            label = "%s %s" % (refusal["action"], refusal["arguments"])
            for first, zone in refusal.get("after", []):
                self.assertEqual(read_answer(self.jukebox.post(doc.action_document(first, zone, [], [])))[0], 0, label)
            before = [self.answer_of(check) for check in refusal["checks"]]
            reply = self.jukebox.post(doc.action_document(refusal["action"], refusal["zone"], refusal["arguments"], []))
            self.assertEqual(read_answer(reply)[:2], refusal["answer"], label + ": " + reply)
            for check, earlier in zip(refusal["checks"], before):
                self.assertEqual(self.answer_of(check), earlier, "%s: %s" % (label, doc.check_words(check)))

    def test_3_every_action_of_the_definition_has_a_step(self):
        walked = {step["action"] for step in doc.EXAMPLES}
        for name, _, _ in doc.definition_actions():
            self.assertIn(name, walked)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
