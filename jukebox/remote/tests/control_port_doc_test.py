#!/usr/bin/env python3
"""docs/CONTROL-PORT.md is what scripts/control_port_doc.py writes from the control port's argument
table, its action table and the jukebox's own device definition: every action of the definition has its
section with each of its arguments and its step in the walk, and every action of the port is named.

Usage: control_port_doc_test.py <source folder>"""
import os
import re
import subprocess
import sys
import unittest
import xml.dom.minidom

TOP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "..")


class ControlPortDocument(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(TOP, "docs", "CONTROL-PORT.md")) as document:
            self.document = document.read()

    def test_the_document_is_the_one_the_definition_makes(self):
        result = subprocess.run([sys.executable, os.path.join(TOP, "scripts", "control_port_doc.py"), "--check"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_every_action_of_the_definition_and_its_arguments_are_there(self):
        definition = xml.dom.minidom.parse(
            os.path.join(TOP, "resources", "jukebox", "sysdevices", "6F1C2A4E-93B7-4D1A-8C55-2E7B0A9D3F61.xml"))
        sections = dict(re.findall(r"^### (\w+)\n(.*?)(?=^##)", self.document + "##", re.M | re.S))
        for action in definition.getElementsByTagName("action"):
            name = action.getElementsByTagName("name")[0].firstChild.data
            self.assertIn(name, sections, name)
            for argument in action.getElementsByTagName("argument"):
                argument_name = argument.getElementsByTagName("name")[0].firstChild.data
                direction = argument.getElementsByTagName("direction")[0].firstChild.data
                self.assertIn("| %s | %s |" % (argument_name, direction), sections[name], name)
            step = re.search(r"Example: step (\d+) of the walk below", sections[name])
            self.assertIsNotNone(step, name)
            walk = re.search(r"^### Step %s: (\w+)\n\n    (curl .*)$" % step.group(1), self.document, re.M)
            self.assertIsNotNone(walk, name)
            self.assertEqual(walk.group(1), name)
            self.assertIn("<actionName>%s</actionName>" % name, walk.group(2))

    def test_the_script_reads_every_row_of_the_argument_table(self):
        # A row the script's pattern does not take (wrapped, or written another way) would drop out of the
        # manual without a word.
        with open(os.path.join(TOP, "jukebox", "remote", "ActionArgumentTable.cpp")) as table:
            text = table.read()
        rows = text[text.index("kRows[] = {"):text.index("};", text.index("kRows[] = {"))]
        written = [line for line in rows.splitlines()[1:] if line.strip()]
        sys.path.insert(0, os.path.join(TOP, "scripts"))
        import control_port_doc
        self.assertEqual(len(written), sum(len(a) for a in control_port_doc.table_arguments().values()))

    def test_every_action_of_the_port_is_named(self):
        with open(os.path.join(TOP, "jukebox", "remote", "RemoteActionIds.cpp")) as table:
            actions = re.findall(r'\{\d+, "(\w+)"\}', table.read())
        self.assertGreater(len(actions), 80)
        for action in actions:
            self.assertRegex(self.document, r"(### %s\n|\| %s \|)" % (action, action))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
