#!/usr/bin/env python3
"""docs/CONTROLLER.md describes every statement the controller's executor runs: each keyword the
executor compares a call's name with has a section of its own.

Usage: controller_doc_test.py <source folder>"""
import os
import re
import sys
import unittest

TOP = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")


class ControllerDocument(unittest.TestCase):
    def test_every_statement_of_the_executor_has_its_section(self):
        with open(os.path.join(TOP, "controller", "StatementExecutor.cpp")) as source:
            statements = set(re.findall(r'keyword == "([A-Z]+)"', source.read()))
        self.assertGreaterEqual(len(statements), 17, "the executor's statements were found")
        with open(os.path.join(TOP, "docs", "CONTROLLER.md")) as document:
            sections = set(re.findall(r"^### ([A-Z]+)$", document.read(), re.M))
        self.assertEqual(sorted(statements - sections), [], "statements without a section")
        self.assertEqual(sorted(sections - statements), [], "sections of statements the executor does not run")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
