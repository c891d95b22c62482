"""What a venue changes in the controller's start directory survives a rebuild: a macro added with
SYSADDMACRO, an edited project.xml and a removed link to the jukebox stay as the venue left them, while
a sample nobody changed still takes the build's newest. The build's own placing commands (as ninja runs
them) are run again on a copy of the start directory the real controller has worked in.

    startdir_samples_test.py <Hallwarden> <build folder>
"""
import filecmp
import os
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hallwarden import Hallwarden  # noqa: E402

PROGRAM, BUILD = sys.argv[1], os.path.abspath(sys.argv[2])
del sys.argv[1:3]
STARTDIR = os.path.join(BUILD, "startdir")
SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startdir")


def placing_commands(startdir):
    """The commands the build runs to place the start directory's samples, aimed at `startdir`."""
    listed = subprocess.run(["ninja", "-C", BUILD, "-t", "commands", "hallwarden_startdir"],
                            capture_output=True, text=True, check=True).stdout.splitlines()
    return [line.replace(STARTDIR, startdir) for line in listed if STARTDIR in line]


def run_build_placing(startdir):
    for command in placing_commands(startdir):
        subprocess.run(command, shell=True, check=True, cwd=BUILD, capture_output=True)


def post(server, statement):
    url = "http://127.0.0.1:%d" % server.port
    jar = os.path.join(server.root, "cookies.txt")
    subprocess.run(["curl", "-s", "-o", "/dev/null", "-c", jar, "-b", jar, url + "/"], check=True, timeout=30)
    subprocess.run(["curl", "-s", "-o", "/dev/null", "-b", jar, "--data-urlencode", "COMMAND=" + statement,
                    url + "/COMMAND"], check=True, timeout=60)


class RebuildKeepsTheVenuesFiles(unittest.TestCase):
    def setUp(self):
        self.server = Hallwarden(PROGRAM, STARTDIR)
        self.addCleanup(self.server.cleanup)
        self.dir = self.server.dir

    def path(self, relative):
        return os.path.join(self.dir, relative)

    def test_the_build_places_every_sample_through_the_keeping_rule(self):
        commands = placing_commands(self.dir)
        for relative in ("config/macros.xml", "config/schedule.xml", "config/project.xml", "Templates/DEFAULT.HTM"):
            placing = [c for c in commands if self.path(relative) in c]
            self.assertEqual(len(placing), 1, relative)
            self.assertIn("PlaceSample.cmake", placing[0], relative)
        self.assertTrue(any("PlaceSample.cmake" in c and "-DLINK=" in c for c in commands))

    def test_a_rebuild_keeps_a_saved_macro_an_edited_project_and_a_removed_link(self):
        self.server.start()
        post(self.server, "SYSADDMACRO('Kept', 'kept by a rebuild', 'SYSWRITETOLOG(''kept'');');")
        self.assertEqual(self.server.stop(), 0)
        with open(self.path("config/macros.xml"), encoding="latin-1") as macros:
            self.assertIn("Kept", macros.read())
        with open(self.path("config/project.xml"), encoding="latin-1") as project:
            edited = project.read().replace("<SVCPORT>12130</SVCPORT>", "<SVCPORT>12131</SVCPORT>")
        self.assertIn("<SVCPORT>12131</SVCPORT>", edited)
        with open(self.path("config/project.xml"), "w", encoding="latin-1") as project:
            project.write(edited)
        if os.path.lexists(self.path("Tonebarn")):
            os.remove(self.path("Tonebarn"))
        # A sample the venue never changed, placed by an older build: the rebuild brings the newest.
        for placed in (self.path("Styles/site.css"), self.path(".samples/Styles/site.css")):
            with open(placed, "w") as older:
                older.write("/* an older sample */\n")

        run_build_placing(self.dir)

        with open(self.path("config/macros.xml"), encoding="latin-1") as macros:
            self.assertIn("Kept", macros.read())
        with open(self.path("config/project.xml"), encoding="latin-1") as project:
            self.assertIn("<SVCPORT>12131</SVCPORT>", project.read())
        self.assertFalse(os.path.lexists(self.path("Tonebarn")), "the removed link came back")
        self.assertTrue(filecmp.cmp(self.path("Styles/site.css"), os.path.join(SAMPLES, "Styles/site.css"),
                                    shallow=False))
        self.assertTrue(filecmp.cmp(self.path(".samples/config/project.xml"),
                                    os.path.join(SAMPLES, "config/project.xml"), shallow=False))
        # The controller reads the kept files back.
        self.server.start()
        self.assertTrue(self.server.wait_log("InitMacroManager: Read 2 macros OK."), self.server.log()[-2000:])
        self.server.stop()

    def test_a_file_the_venue_removed_is_placed_again_only_while_never_placed(self):
        os.remove(self.path("Templates/NEWSESSION.HTM"))
        run_build_placing(self.dir)
        self.assertFalse(os.path.exists(self.path("Templates/NEWSESSION.HTM")))
        # A start directory from before the records: what is missing is placed, what is there is kept.
        os.remove(self.path(".samples/Templates/NEWSESSION.HTM"))
        with open(self.path("config/schedule.xml"), "a") as schedule:
            schedule.write("<!-- the venue's -->\n")
        os.remove(self.path(".samples/config/schedule.xml"))
        run_build_placing(self.dir)
        self.assertTrue(filecmp.cmp(self.path("Templates/NEWSESSION.HTM"),
                                    os.path.join(SAMPLES, "Templates/NEWSESSION.HTM"), shallow=False))
        with open(self.path("config/schedule.xml")) as schedule:
            self.assertIn("the venue's", schedule.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
