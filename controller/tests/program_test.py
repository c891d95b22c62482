#!/usr/bin/env python3
"""Hallwarden with real peers: curl and python3 browsers, sessions, static files, traversal
attempts, service programs, the log, a second instance, and the shutdown on SIGTERM.

Usage: program_test.py <Hallwarden> <assembled start directory>"""
import concurrent.futures
import json
import os
import re
import shutil
import socket
import tempfile
import urllib.parse
import stat
import subprocess
import sys
import time
import unittest
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from hallwarden import Hallwarden  # noqa: E402

PROGRAM, STARTDIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SERVICE = """#!/bin/sh
echo "$0 $*" >> started.txt
"""


def with_services(directory):
    """A project of two devices: one whose service program records its start, one whose program is
    missing."""
    script = os.path.join(directory, "svc.sh")
    with open(script, "w") as f:
        f.write(SERVICE)
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    with open(os.path.join(directory, "sysdevices", "RECORDER.xml"), "w") as f:
        f.write("<root><rootDevice><SVCPROGRAM>svc.sh</SVCPROGRAM></rootDevice></root>")
    with open(os.path.join(directory, "config", "project.xml"), "w") as f:
        f.write("<project><device><DEVNUM>7</DEVNUM><DEVUID>RECORDER</DEVUID></device>"
                "<device><DEVNUM>1</DEVNUM><DEVUID>TONEBARN-0001</DEVUID></device>"
                "<device><DEVNUM>7</DEVNUM><DEVUID>RECORDER</DEVUID></device></project>")


def lasting_jukebox_stand_in(directory):
    """The project's jukebox (the link Tonebarn) replaced by a program that records its process id and
    runs on, as a jukebox does."""
    os.remove(os.path.join(directory, "Tonebarn"))
    with open(os.path.join(directory, "Tonebarn"), "w") as f:
        f.write("#!/bin/sh\necho $$ >> started.pids\nexec sleep 300\n")
    os.chmod(os.path.join(directory, "Tonebarn"), 0o755)


def started_pids(directory):
    """The process ids the jukebox stand-ins of `directory` recorded."""
    try:
        with open(os.path.join(directory, "started.pids")) as f:
            return [int(pid) for pid in f.read().split()]
    except FileNotFoundError:
        return []


def running(pid):
    """Whether process `pid` runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def children_of(server):
    """The controller's child processes by id, with their states (R, S, Z, ...)."""
    pid = server.process.pid
    states = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                children = f.read().split()
        except FileNotFoundError:
            continue
        for child in children:
            try:
                with open("/proc/%s/stat" % child) as stat:
                    states[child] = stat.read().rsplit(")", 1)[1].split()[0]
            except FileNotFoundError:
                pass
    return states


def wait_until(done, timeout=30):
    """Waits, bounded, until done() holds; says whether it did."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return done()


def wait_for_children_to_end(server, timeout=30):
    """Waits, bounded, until every program the controller started has ended and been reaped."""
    return wait_until(lambda: not children_of(server), timeout)


class Browser:
    """A keep-alive client that keeps the session cookie, as a browser does."""

    def __init__(self, server):
        self.server = server
        self.connection = server.connection()
        self.cookie = None

    def close(self):
        self.connection.close()

    def request(self, method, path, body=None, headers=None):
        headers = dict(headers or {})
        if self.cookie:
            headers["Cookie"] = "TLWSESSIONID=" + self.cookie
        self.connection.request(method, path, body=body, headers=headers)
        response = self.connection.getresponse()
        data = response.read()
        cookie = response.getheader("Set-Cookie")
        if cookie:
            self.cookie = re.search(r"TLWSESSIONID=([^;]+)", cookie).group(1)
        if response.getheader("Connection", "").lower() == "close":
            self.connection.close()
            self.connection = self.server.connection()
        return response.status, data.decode("latin-1"), response


class Program(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Hallwarden(PROGRAM, STARTDIR, prepare=with_services).start()

    @classmethod
    def tearDownClass(cls):
        try:
            code = cls.server.stop()
            errors = cls.server.errors()
            assert code == 0, "exit code %s: %s" % (code, errors)
            assert "Sanitizer" not in errors, errors
        finally:
            cls.server.cleanup()

    def curl(self, *args):
        """The status and body of a curl request sent exactly as written."""
        result = subprocess.run(["curl", "-s", "--path-as-is", "-w", "\n%{http_code}"] + list(args),
                                capture_output=True, timeout=30)
        body, _, status = result.stdout.rpartition(b"\n")
        return int(status), body

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server.port, path)

    def test_a_first_request_starts_a_session_and_the_pages_follow_it(self):
        browser = Browser(self.server)
        status, body, response = browser.request("GET", "/USER/DEFAULT.HTM")
        self.assertEqual(status, 200)
        self.assertIn("Welcome to Quaverhouse", body)
        self.assertRegex(response.getheader("Set-Cookie"), r"TLWSESSIONID=\d{10}-\d{10}-[0-9A-F]{16}")
        status, body, response = browser.request("GET", "/user/default.htm")
        self.assertEqual(status, 200)
        self.assertIsNone(response.getheader("Set-Cookie"))
        self.assertIn('<span id="cur">DEFAULT.HTM</span>', body)
        self.assertIn('<span id="prev">NEWSESSION.HTM</span>', body)
        status, body, _ = browser.request("GET", "/DEBUG")
        self.assertEqual(status, 200)
        document = xml.dom.minidom.parseString(body.encode("latin-1"))
        names = [n.firstChild.data for n in document.getElementsByTagName("varName")]
        self.assertEqual(names, ["SYSCURPAGE", "SYSPREVPAGE"])

    def test_a_post_without_a_session_gets_the_new_session_page(self):
        browser = Browser(self.server)
        status, body, _ = browser.request("POST", "/COMMAND", body="COMMAND=A%3D1",
                                          headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 200)
        self.assertIn("Welcome to Quaverhouse", body)
        self.assertIsNotNone(browser.cookie)

    def test_commands_and_other_methods(self):
        browser = Browser(self.server)
        browser.request("GET", "/")
        status, body, _ = browser.request("POST", "/COMMAND", body="COMMANDID=3",
                                          headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 204)
        self.assertTrue(self.server.wait_log("CommandID: 3, No command to execute"))
        status, _, response = browser.request("POST", "/elsewhere", body="x=1",
                                              headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 500)
        self.assertEqual(response.getheader("Connection", "").lower(), "close")
        # The controller takes no uploads: a PUT is refused and nothing lands in the start directory.
        status, _, _ = browser.request("PUT", "/dropped.txt", body="x" * 100,
                                       headers={"Content-Type": "text/plain"})
        self.assertGreaterEqual(status, 400)
        self.assertFalse(os.path.exists(os.path.join(self.server.dir, "dropped.txt")))

    def test_many_sessions_keep_their_own_variables(self):
        def visit(index):
            browser = Browser(self.server)
            browser.request("GET", "/")
            page = "/USER/DEFAULT.HTM" if index % 2 else "/USER/NOPAGE%d.HTM" % index
            status, _, _ = browser.request("GET", page)
            _, debug, _ = browser.request("GET", "/DEBUG")
            current = re.search(r"<varName>SYSCURPAGE</varName><varValue>(.*?)</varValue>", debug).group(1)
            browser.close()
            return browser.cookie, status, current, page

        with concurrent.futures.ThreadPoolExecutor(max_workers=20) as pool:
            results = list(pool.map(visit, range(60)))
        self.assertEqual(len({cookie for cookie, _, _, _ in results}), 60)
        for cookie, status, current, page in results:
            self.assertEqual(current, page.split("/")[-1])
            self.assertEqual(status, 200 if "DEFAULT" in page else 404)

    def test_static_files_and_errors(self):
        browser = Browser(self.server)
        browser.request("GET", "/")
        status, body, response = browser.request("GET", "/Images/logo.gif")
        self.assertEqual((status, response.getheader("Content-Type")), (200, "image/gif"))
        self.assertTrue(body.startswith("GIF89a"))
        status, body, response = browser.request("GET", "/styles/SITE.CSS")
        self.assertEqual((status, response.getheader("Content-Type")), (200, "text/css"))
        self.assertIn("font-family", body)
        last = response.getheader("Last-Modified")
        if last:
            status, _, _ = browser.request("GET", "/styles/SITE.CSS", headers={"If-Modified-Since": last})
            self.assertEqual(status, 304)
        status, _, response = browser.request("GET", "/SCRIPTS/site.js")
        self.assertEqual((status, response.getheader("Content-Type")), (200, "text/JavaScript"))
        self.assertEqual(browser.request("GET", "/IMAGES/X.GIF")[0], 404)
        self.assertEqual(browser.request("GET", "/IMAGES/A.PNG")[0], 400)
        self.assertEqual(browser.request("GET", "/USER")[0], 404)
        self.assertEqual(browser.request("GET", "/USER/MISSING.HTM")[0], 404)

    def test_static_files_never_leave_their_folders(self):
        jar = os.path.join(self.server.root, "jar")
        self.curl("-c", jar, self.url("/"))
        self.assertEqual(self.curl("-b", jar, self.url("/Images/logo.gif"))[0], 200)
        # Files a successful escape would reach exist, so only the refusal can give 400 or 404.
        with open(os.path.join(self.server.dir, "secret.gif"), "w") as f:
            f.write("GIF89a secret")
        attempts = ["/Images/../secret.gif", "/Images/..%2fsecret.gif", "/Images/..%2Fsecret.gif",
                    "/Images/%2e%2e%2fsecret.gif", "/Images/%2E%2E%5Csecret.gif", "/Images/..%5csecret.gif",
                    "/Images/..\\secret.gif", "/Images/%2fetc%2fpasswd.gif", "/Images/C:%5Csecret.gif",
                    "/Styles/..%2f..%2f..%2fetc%2fpasswd.css", "/Scripts/%2e%2e%2fconfig%2fproject.js",
                    "/Images/x%00.gif"]
        for path in attempts:
            status, body = self.curl("-b", jar, self.url(path))
            self.assertNotIn(b"secret", body, path)
            # A path whose folder is not a static folder gets the default page; a static name is refused.
            self.assertIn(status, (200, 400) if "../" in path else (400,), path)
        # The same through a raw socket, exactly as written.
        browser = Browser(self.server)
        browser.request("GET", "/")
        for path in attempts:
            status, body, _ = browser.request("GET", path)
            self.assertNotIn("secret", body, path)

    def test_service_programs_start_once_with_their_device_number(self):
        # The devices start in the order of their numbers: the jukebox (1) before the recorder (7).
        self.assertTrue(self.server.wait_log("StartSvcPrograms: Started service program svc.sh OK.", timeout=30))
        # The finished service is reaped (no zombie child of the controller); only then is its line
        # surely written in full.
        self.assertTrue(wait_for_children_to_end(self.server), "children left: %s" % children_of(self.server))
        started = os.path.join(self.server.dir, "started.txt")
        with open(started) as f:
            self.assertEqual(f.read().split("\n")[:-1], [os.path.join(self.server.dir, "svc.sh") + " 7"])
        # The copy's link to the jukebox leads nowhere: that program is missing here.
        log = self.server.log()
        self.assertIn("StartSvcPrograms: Could not start service program Tonebarn\n", log)
        self.assertIn("Duplicate device numbers detected (DeviceID 7). Check your project.xml file.", log)
        self.assertEqual(log.count("StartSvcPrograms: Started service program"), 1)

    def test_every_log_line_starts_with_the_time(self):
        log = self.server.log().split("\n")[:-1]
        self.assertIn("Hallwarden Control Program is STARTING", log[0])
        self.assertTrue(any("Server thread listening for incoming connections on port %d" % self.server.port in l
                            for l in log))
        for line in log:
            self.assertRegex(line, r"^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}:: ")

    def test_a_second_instance_leaves_the_first_alone(self):
        second = subprocess.run([PROGRAM], cwd=self.server.dir, env=self.server.env, capture_output=True,
                                timeout=30)
        # A refused start ends non-zero, so a script or a service manager sees it.
        self.assertEqual(second.returncode, 1)
        # A failed start is one line on standard error; the refusal's box beside it is shown, not said there
        # again.
        said = second.stderr.decode("utf-8").splitlines()
        self.assertEqual(len(said), 1, said)
        # Only a copy of the controller takes its lock: the line says so, and names the lock.
        self.assertTrue(said[0].startswith("Hallwarden: cannot start: The Quaverhouse Control Program is already "
                                           "running: it holds the lock "), said)
        self.assertIn("quaverhouseframeworkmain.lock", said[0])
        browser = Browser(self.server)
        self.assertEqual(browser.request("GET", "/")[0], 200)
        self.assertEqual(self.server.log().count("is STARTING"), 1)


class Lifecycle(unittest.TestCase):
    def test_without_a_logs_folder_the_program_runs_says_so_once_and_ends_on_sigterm(self):
        server = Hallwarden(PROGRAM, STARTDIR, logs=False)
        try:
            server.start()
            browser = Browser(server)
            self.assertEqual(browser.request("GET", "/")[0], 200)
            self.assertEqual(server.stop(), 0)
            # A folder that was never there is not made.
            self.assertFalse(os.path.exists(os.path.join(server.dir, "Logs")))
            self.assertNotIn("Sanitizer", server.errors())
            said = "Hallwarden: the log %s cannot be written (No such file or directory)" % server.log_path()
            self.assertIn(said, server.errors())
            self.assertEqual(server.errors().count("cannot be written"), 1, server.errors())
        finally:
            server.cleanup()

    def test_the_sample_project_starts_the_jukebox_by_its_name_here(self):
        # The build's start directory reaches the built jukebox through a relative link.
        self.assertEqual(os.readlink(os.path.join(STARTDIR, "Tonebarn")), os.path.join("..", "bin", "Tonebarn"))

        def jukebox_stand_in(directory):
            os.remove(os.path.join(directory, "Tonebarn"))
            with open(os.path.join(directory, "Tonebarn"), "w") as f:
                f.write(SERVICE)
            os.chmod(os.path.join(directory, "Tonebarn"), 0o755)

        server = Hallwarden(PROGRAM, STARTDIR, prepare=jukebox_stand_in)
        try:
            server.start()
            self.assertTrue(server.wait_log("StartSvcPrograms: Started service program Tonebarn OK."))
            self.assertNotIn("Could not start service program", server.log())
            self.assertTrue(wait_for_children_to_end(server), "children left: %s" % children_of(server))
            with open(os.path.join(server.dir, "started.txt")) as f:
                self.assertEqual(f.read().split(), [os.path.join(server.dir, "Tonebarn"), "1"])
            self.assertEqual(server.stop(), 0)
        finally:
            server.cleanup()

    def test_shutdown_logs_its_steps(self):
        server = Hallwarden(PROGRAM, STARTDIR)
        try:
            server.start()
            self.assertTrue(server.wait_log("Server thread listening"))
            self.assertEqual(server.stop(), 0)
            log = server.log()
            self.assertLess(log.index("Server thread is exiting. Waiting for thread termination..."),
                            log.index("Hallwarden Control Program is SHUTTING DOWN"))
        finally:
            server.cleanup()

    def test_the_unfinished_rewrites_a_killed_run_left_go_at_the_next_start(self):
        server = Hallwarden(PROGRAM, STARTDIR)
        try:
            server.start()
            self.assertTrue(server.wait_log("Server thread listening"))
            server.process.kill()
            server.process.wait()
            # What a kill during a rewrite leaves: the new text, cut off, beside the file.
            config = os.path.join(server.dir, "config")
            for name in ("schedule.xml", "macros.xml"):
                with open(os.path.join(config, name + ".new"), "w") as f:
                    f.write("<list><item>cut off")
            server.start()
            self.assertTrue(wait_until(lambda: server.log().count("InitSchedEventManager: Read") == 2))
            for name in ("schedule.xml", "macros.xml"):
                self.assertFalse(os.path.exists(os.path.join(config, name + ".new")), name)
                subprocess.run(["xmllint", "--noout", os.path.join(config, name)], check=True)
            log = server.log()
            self.assertIn("InitMacroManager: the unfinished rewrite of macros.xml an earlier run left was deleted.", log)
            self.assertIn("InitSchedEventManager: the unfinished rewrite of schedule.xml an earlier run left was deleted.",
                          log)
            self.assertEqual(server.stop(), 0)
        finally:
            server.cleanup()

    def test_a_port_in_use_stops_the_program_and_says_why(self):
        import socket
        blocker = socket.socket()
        blocker.bind(("127.0.0.1", 0))
        blocker.listen()
        server = Hallwarden(PROGRAM, STARTDIR, prepare=lasting_jukebox_stand_in)
        try:
            with open(server.registry, "w") as store:
                store.write("[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse\\FrameWork]\n")
                store.write('"WebSocketNumber"=dword:%08x\n' % blocker.getsockname()[1])
            server.stderr = open(os.path.join(server.root, "stderr.txt"), "w+")
            server.process = subprocess.Popen([PROGRAM], cwd=server.dir, env=server.env, stderr=server.stderr)
            self.assertTrue(server.wait_log("Server thread generated error code - "))
            # Without its port nobody reaches it: it stops in order and ends non-zero, as a service
            # manager must see, saying why in the log and on standard error.
            self.assertEqual(server.process.wait(120), 2)
            said = "The web port %d cannot be opened (another program uses it)." % blocker.getsockname()[1]
            self.assertIn(said, server.log())
            self.assertIn("Hallwarden Control Program is SHUTTING DOWN", server.log())
            server.stderr.seek(0)
            self.assertIn(said, server.stderr.read())
            # Nothing was started before the start was sure: no jukebox is left running with no
            # controller, and a service manager's next try does not start another beside it.
            self.assertTrue(wait_until(lambda: not any(running(pid) for pid in started_pids(server.dir))),
                            "left running after the failed start: %s" % started_pids(server.dir))
            self.assertNotIn("StartSvcPrograms", server.log())
        finally:
            blocker.close()
            for pid in started_pids(server.dir):
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            server.cleanup()

    def test_a_service_program_that_ends_after_its_start_up_watch_is_said_as_not_running(self):
        # It runs until the controller has called it started (its start-up watch over), then fails,
        # leaving a mark as it ends.
        def late_failing_device(directory):
            script = os.path.join(directory, "late.sh")
            with open(script, "w") as f:
                f.write("#!/bin/sh\n"
                        "for i in $(seq 1200); do\n"
                        "  grep -q 'Started service program late.sh OK.' Logs/HallwardenLog.txt && "
                        "{ touch late.ended; exit 3; }\n"
                        "  sleep 0.1\n"
                        "done\n"
                        "exit 4\n")
            os.chmod(script, 0o755)
            with open(os.path.join(directory, "sysdevices", "LATE.xml"), "w") as f:
                f.write("<root><rootDevice><SVCPROGRAM>late.sh</SVCPROGRAM></rootDevice></root>")
            with open(os.path.join(directory, "config", "project.xml"), "w") as f:
                f.write("<project><device><DEVNUM>5</DEVNUM><DEVUID>LATE</DEVUID></device></project>")

        server = Hallwarden(PROGRAM, STARTDIR, prepare=late_failing_device)
        try:
            server.start()
            said = "StartSvcPrograms: Service program late.sh ended with exit code 3; it is not running."
            ended = os.path.join(server.dir, "late.ended")
            # It ends, or the controller says something else of it, or the controller ends: whichever
            # comes first.
            def settled():
                other = [line for line in server.log().split("\n")
                         if "late.sh" in line and "Started service program late.sh OK." not in line]
                return os.path.exists(ended) or server.process.poll() is not None or other
            self.assertTrue(wait_until(settled, timeout=90), server.log())
            self.assertTrue(os.path.exists(ended), "late.sh was not called started:\n" + server.log())
            # Once it has ended, the controller's watch, every second, says so.
            self.assertTrue(server.wait_log(said, timeout=20), server.log())
            self.assertTrue(wait_until(lambda: "Hallwarden: " + said in server.errors()), server.errors())
            self.assertEqual(server.stop(), 0)
            self.assertNotIn("Sanitizer", server.errors())
        finally:
            server.cleanup()

    def test_the_harness_starts_on_another_port_when_another_program_holds_its_own(self):
        # Tests side by side may meet on a port: a start must neither take the other program's answers
        # for its own nor fail; the harness waits until this process listens and moves on when it ends 2.
        import socket
        blocker = socket.socket()
        blocker.bind(("127.0.0.1", 0))
        blocker.listen()
        server = Hallwarden(PROGRAM, STARTDIR)
        try:
            server.store_port(blocker.getsockname()[1])
            server.start()
            self.assertNotEqual(server.port, blocker.getsockname()[1])
            connection = server.connection()
            try:
                connection.request("GET", "/")
                self.assertEqual(connection.getresponse().status, 200)
            finally:
                connection.close()
            self.assertEqual(server.stop(), 0)
        finally:
            blocker.close()
            server.cleanup()


def write_to_log(server, texts):
    """Posts one SYSWRITETOLOG statement per text, each in a request of its own."""
    browser = Browser(server)
    try:
        browser.request("GET", "/")  # the session the statements run in
        for text in texts:
            status = browser.request("POST", "/COMMAND", body=form(COMMAND="SYSWRITETOLOG('%s');" % text),
                                     headers=FORM)[0]
            assert status == 200, status
    finally:
        browser.close()


def log_lines(server):
    """The texts of the log's lines, without their time stamps."""
    return [line[27:] for line in server.log().split("\n")[:-1]]


class LogFaults(unittest.TestCase):
    """The log file deleted or renamed away (alone or with its folder) while the program runs, and a log
    file nobody may change at start: every later line lands at the log's path, what happened is said in
    the log and on standard error."""

    def test_a_log_that_left_its_path_while_the_program_runs_goes_on_there_and_keeps_every_line(self):
        def rename_aside(path):
            os.rename(path, path + ".1")

        def rotate(path):
            # A log rotation without copytruncate: the file renamed aside, an empty one made in its place.
            rename_aside(path)
            open(path, "w").close()

        def rename_folder_aside(path):
            os.rename(os.path.dirname(path), os.path.dirname(path) + ".1")

        cases = (
            ("the file deleted", os.remove, "deleted", None),
            ("its folder deleted", lambda path: shutil.rmtree(os.path.dirname(path)), "deleted", None),
            ("the file renamed aside", rename_aside, "moved away", lambda path: path + ".1"),
            ("the file rotated", rotate, "moved away", lambda path: path + ".1"),
            ("its folder renamed aside", rename_folder_aside, "moved away",
             lambda path: os.path.join(os.path.dirname(path) + ".1", os.path.basename(path))),
        )
        for what, leave, how, aside in cases:
            with self.subTest(what):
                server = Hallwarden(PROGRAM, STARTDIR)
                try:
                    server.start()
                    write_to_log(server, ["before"])
                    self.assertTrue(server.wait_log("before"))
                    leave(server.log_path())
                    markers = ["after %d" % i for i in range(20)]
                    write_to_log(server, markers)
                    self.assertTrue(server.wait_until_log(lambda log: all(m in log for m in markers)), server.log())
                    self.assertEqual(server.stop(), 0)
                    lines = log_lines(server)
                    self.assertEqual(lines[0], "The log file %s was %s while it was written; the log goes on "
                                               "in this file." % (server.log_path(), how), server.log())
                    self.assertEqual([line for line in lines if line.startswith("after ")], markers)
                    self.assertNotIn("before", lines)
                    self.assertEqual(lines[-1], "Hallwarden Control Program is SHUTTING DOWN")
                    if aside:
                        with open(aside(server.log_path()), encoding="latin-1") as kept:
                            kept_lines = [line[27:] for line in kept.read().split("\n")[:-1]]
                        self.assertIn("before", kept_lines)
                        self.assertEqual([line for line in kept_lines if line.startswith("after ")], [],
                                         "no line goes to the file renamed aside")
                    self.assertIn("Hallwarden: the log file %s was %s while it was written; the log goes on in "
                                  "a new file there." % (server.log_path(), how), server.errors())
                    self.assertNotIn("Sanitizer", server.errors())
                finally:
                    server.cleanup()

    def test_a_log_nobody_may_change_at_start_is_said_and_written_once_it_can_be(self):
        def unchangeable(directory):
            path = os.path.join(directory, "Logs", "HallwardenLog.txt")
            with open(path, "w"):
                pass
            if os.geteuid() == 0:
                subprocess.run(["chattr", "+i", path], check=False, capture_output=True)
            else:
                os.chmod(path, 0o444)

        def changeable(path):
            if os.geteuid() == 0:
                subprocess.run(["chattr", "-i", path], check=False, capture_output=True)
            os.chmod(path, 0o644)

        server = Hallwarden(PROGRAM, STARTDIR, prepare=unchangeable)
        try:
            try:
                with open(server.log_path(), "a"):
                    refused = False
            except OSError:
                refused = True
            if not refused:
                self.skipTest("chattr +i is not kept here")
            server.start()
            write_to_log(server, ["while it cannot be written"])
            said = "Hallwarden: the log %s cannot be written (" % server.log_path()
            self.assertTrue(wait_until(lambda: said in server.errors()), server.errors())
            self.assertEqual(server.errors().count("cannot be written"), 1, server.errors())
            self.assertEqual(os.path.getsize(server.log_path()), 0)
            changeable(server.log_path())
            write_to_log(server, ["once it can be written"])
            self.assertTrue(server.wait_log("once it can be written"), server.log())
            self.assertEqual(server.stop(), 0)
            lines = log_lines(server)
            self.assertRegex(lines[0], r"^\d+ lines were lost between \d\d:\d\d:\d\d and \d\d:\d\d:\d\d: the log "
                                       r"could not be written \((Operation not permitted|Permission denied)\)\.$")
            self.assertIn("once it can be written", lines)
            self.assertIn("Hallwarden: the log %s is written again; " % server.log_path(), server.errors())
            self.assertNotIn("Sanitizer", server.errors())
        finally:
            changeable(server.log_path())
            server.cleanup()


def form(**fields):
    return urllib.parse.urlencode(fields)


FORM = {"Content-Type": "application/x-www-form-urlencoded"}


def end_server(server):
    """Ends the program through its normal shutdown, which must be clean, and removes its folder."""
    try:
        code = server.stop()
        assert code == 0 and "Sanitizer" not in server.errors(), server.errors()
    finally:
        server.cleanup()


def with_schedule(text):
    """A start directory step that writes `text` as config/schedule.xml."""
    def prepare(directory):
        with open(os.path.join(directory, "config", "schedule.xml"), "w") as f:
            f.write(text)

    return prepare


def write_project(directory, devices):
    """A project of jukeboxes: (number, name, address, port) each."""
    with open(os.path.join(directory, "config", "project.xml"), "w") as f:
        f.write("<project>")
        for number, name, address, port in devices:
            f.write("<device><DEVNUM>%d</DEVNUM><DEVNAME>%s</DEVNAME><DEVUID>TONEBARN-0001</DEVUID>"
                    "<SVCADDRESS>%s</SVCADDRESS><SVCPORT>%d</SVCPORT></device>" % (number, name, address, port))
        f.write("</project>")


def post_with_curl(server, statement, jar_name="cookies.txt", command_id=None):
    """The status, page and seconds of a /COMMAND form posted with curl in a session of its cookie jar."""
    url = "http://127.0.0.1:%d" % server.port
    jar = os.path.join(server.root, jar_name)
    subprocess.run(["curl", "-s", "-o", "/dev/null", "-c", jar, "-b", jar, url + "/"], check=True, timeout=30)
    begun = time.time()
    fields = ["--data-urlencode", "COMMAND=" + statement]
    if command_id is not None:
        fields += ["--data-urlencode", "COMMANDID=" + command_id]
    result = subprocess.run(["curl", "-s", "-w", "\n%{http_code}", "-b", jar] + fields + [url + "/COMMAND"],
                            capture_output=True, timeout=120)
    page, _, status = result.stdout.decode("latin-1").rpartition("\n")
    return int(status), page, time.time() - begun


class FakeDevice:
    """A python3 device service (fake_device.py) in `mode`, recording what it receives."""

    def __init__(self, mode, folder):
        self.record = os.path.join(folder, "device-%s.jsonl" % mode)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_device.py"), mode, self.record],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def requests(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [json.loads(line) for line in f]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class ControllerOfDevices(unittest.TestCase):
    """A controller whose project names python3 devices: the class starts them in a folder of its own,
    with templates of its own, and ends the controller, the devices and the folder."""

    @classmethod
    def start_controller(cls, devices, templates):
        """Starts the controller on `devices` (number, name, address, port) and `templates` (name: text)."""
        def project(directory):
            write_project(directory, devices)
            for name, text in templates.items():
                with open(os.path.join(directory, "Templates", name), "w") as f:
                    f.write(text)

        cls.server = Hallwarden(PROGRAM, STARTDIR, prepare=project).start()

    @classmethod
    def tearDownClass(cls):
        try:
            end_server(cls.server)
        finally:
            for device in cls.devices:
                device.stop()
            shutil.rmtree(cls.folder, ignore_errors=True)


class Commands(ControllerOfDevices):
    """Statements posted to /COMMAND, their values in /DEBUG and in templates, device commands against
    python3 devices, macros and scheduled events across a restart, and the start-up macro."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="hallwarden-devices-")
        cls.device = FakeDevice("echo", cls.folder)
        cls.slow = FakeDevice("slow", cls.folder)
        cls.devices = (cls.device, cls.slow)
        cls.start_controller(((1, "Box 1", "127.0.0.1", cls.device.port), (2, "Box 2", "127.0.0.1", cls.slow.port)),
                             {"LIST.HTM": "<%ZONE%>|<%@ZONE%>|<%ZONES[1]%>|<%MISSING%>\n"
                                          "<li><%ZONES[*]%>=<%@ZONES[*]%></li>\n"})
        cls.started = time.time()

    def browser(self):
        browser = Browser(self.server)
        browser.request("GET", "/")
        return browser

    def post(self, browser, **fields):
        return browser.request("POST", "/COMMAND", body=form(**fields), headers=FORM)

    def variables(self, browser):
        status, body, response = browser.request("GET", "/DEBUG")
        self.assertEqual(response.getheader("Content-Type"), "text/xml")
        subprocess.run(["xmllint", "--noout", "-"], input=body.encode("latin-1"), check=True)
        document = xml.dom.minidom.parseString(body.encode("latin-1"))
        values = {}
        for item in document.getElementsByTagName("varItem"):
            name = item.getElementsByTagName("varName")[0].firstChild.data
            single = item.getElementsByTagName("varValue")
            if single:
                values[name] = single[0].firstChild.data if single[0].firstChild else ""
            else:
                values[name] = [v.firstChild.data if v.firstChild else "" for v in item.getElementsByTagName("arrayValue")]
        return values

    def test_statements_run_in_field_order_and_errors_are_logged(self):
        browser = self.browser()
        status, _, _ = self.post(browser, COMMANDID="17", COMMAND2="B=2;", COMMAND="A=1; X=; C=A;",
                                 Command10="D=B; 5=E; F=6;", COMMAND3="SYSNEXTPAGE('List.htm');")
        self.assertEqual(status, 200)
        values = self.variables(browser)
        self.assertEqual((values["A"], values["B"], values["C"], values["D"]), ("1", "2", "1", "2"))
        self.assertNotIn("F", values)
        self.assertEqual(values["SYSCURPAGE"], "List.htm")
        self.assertTrue(self.server.wait_log("CommandID: 17, Error -101 when executing statement num 2"))
        self.assertIn("CommandID: 17, Error parsing command string [D=B; 5=E; F=6;] Offset: 9", self.server.log())

    def test_templates_show_values_elements_and_encoded_text(self):
        browser = self.browser()
        status, body, _ = self.post(browser, COMMAND="ZONE='Main Hall'; ZONES[0]='Bar'; ZONES[1]='Patio & Garden';"
                                             "SYSNEXTPAGE('list.htm');")
        self.assertEqual(status, 200)
        self.assertEqual(body, "Main Hall|Main%20Hall|Patio & Garden|\r\n<li>Bar=Bar</li>\r\n"
                               "<li>Patio & Garden=Patio%20%26%20Garden</li>\r\n")
        self.assertEqual(self.post(browser, COMMAND="SYSNEXTPAGE(); SYSWRITETOLOG('line\r\nforged');")[0], 200)
        self.assertTrue(self.server.wait_log("line  forged"))
        self.assertEqual(self.post(browser, COMMAND="SYSNEXTPAGE('nothing.htm');")[0], 404)

    def test_device_commands_wait_for_the_devices_answer(self):
        browser = self.browser()
        status, body, _ = self.post(browser, COMMAND="SYSNEXTPAGE('list.htm'); ZONES[0]='before';"
                                             "DEVICECMD(1, 'SvcQryVersion', NAME, VERSION); DEVICECMD(2, 'SetVolumeAbsolute', 80);"
                                             "DEVICECMD(1, 'SongLoadByGenre', 'loud & <clear>', 'Y');")
        self.assertEqual(status, 200)
        values = self.variables(browser)
        self.assertEqual(values["NAME"], "echo:SvcPgmName")
        self.assertEqual(values["VERSION"], "echo:SvcPgmVersion")
        requests = self.device.requests()
        self.assertEqual(len(requests), 1)
        self.assertEqual((requests[0]["path"], requests[0]["type"]), ("/control", "text/xml"))
        document = xml.dom.minidom.parseString(requests[0]["body"].encode("latin-1"))
        actions = document.getElementsByTagName("action")
        self.assertEqual([a.getElementsByTagName("actionName")[0].firstChild.data for a in actions],
                         ["SvcQryVersion", "SongLoadByGenre"])
        self.assertEqual(actions[1].getElementsByTagName("value")[0].firstChild.data, "loud & <clear>")
        self.assertEqual(len(self.slow.requests()), 1)
        status, _, _ = self.post(browser, COMMAND="DEVICECMD('1', 'XportPlay'); DEVICECMD(9, 'XportPlay');")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("Error -4 when executing statement num 1"))
        self.assertIn("Error -8 when executing statement num 2", self.server.log())

    def test_queries_fill_arrays(self):
        browser = self.browser()
        self.post(browser, COMMAND="SYSQRYDEVICES(NUMS, NAMES); SYSQRYDEVICECOMMANDS(1, ACTS, DESCS);"
                                   "SYSQRYCOMMANDARGS(1, 'SongLoadByGenre', AN, AD, AT);")
        values = self.variables(browser)
        self.assertEqual(values["NUMS"], ["1", "2"])
        self.assertEqual(values["NAMES"], ["Box 1", "Box 2"])
        # The sample's jukebox offers the actions of the jukebox's own definition, and only those.
        definition = xml.dom.minidom.parse(os.path.join(STARTDIR, "sysdevices", "TONEBARN-0001.xml"))
        own = [a.getElementsByTagName("name")[0].firstChild.data for a in definition.getElementsByTagName("action")]
        self.assertEqual(values["ACTS"], sorted(own))
        self.assertIn("XportPlayPause", values["ACTS"])
        self.assertNotIn("SetVolume", values["ACTS"])
        self.assertEqual(values["AN"], ["Genre", "SortByAlbum"])
        self.assertEqual(values["AT"], ["STRING", "STRING"])

    def test_replies_close_when_the_client_asks(self):
        # Named to run after the test that counts the devices' requests.
        url = "http://127.0.0.1:%d" % self.server.port
        jar = os.path.join(self.server.root, "close-cookies.txt")
        subprocess.run(["curl", "-s", "-o", "/dev/null", "-c", jar, url + "/"], check=True, timeout=30)
        command = ["--data-urlencode", "COMMAND=SYSNEXTPAGE('list.htm'); DEVICECMD(1, 'SvcQryVersion', NAME, VERSION);"]
        # A page, and a run whose reply waits for its device.
        for asking in (["--http1.0"], ["-H", "Connection: close"]):
            for extra in ([], command):
                with self.subTest(asking=asking, extra=extra):
                    target = url + ("/COMMAND" if extra else "/USER/DEFAULT.HTM")
                    result = subprocess.run(["curl", "-s", "-i", "-b", jar] + asking + extra + [target],
                                            capture_output=True, timeout=30)
                    head = result.stdout.decode("latin-1").split("\r\n\r\n")[0]
                    self.assertRegex(head, r"^HTTP/1\.1 200 ")
                    self.assertIn("\r\nConnection: close\r\n", head)
        # Read to the end, as a client that relies on the close does: the end comes with the reply,
        # not after the 120 s idle time.
        with open(jar) as cookies:
            cookie = [line.split("\t")[-1].strip() for line in cookies if "TLWSESSIONID" in line][0]
        body = "COMMAND=" + urllib.parse.quote("DEVICECMD(1, 'SvcQryVersion', NAME, VERSION);")
        requests = ("GET /USER/DEFAULT.HTM HTTP/1.0\r\nCookie: TLWSESSIONID=%s\r\n\r\n" % cookie,
                    "POST /COMMAND HTTP/1.1\r\nHost: x\r\nConnection: close\r\nCookie: TLWSESSIONID=%s\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                    % (cookie, len(body), body))
        for request in requests:
            with self.subTest(request=request.split("\r\n")[0]):
                begun = time.time()
                with socket.create_connection(("127.0.0.1", self.server.port), timeout=60) as peer:
                    peer.sendall(request.encode("latin-1"))
                    received = b""
                    while True:
                        data = peer.recv(65536)
                        if not data:
                            break
                        received += data
                self.assertLess(time.time() - begun, 60, "closed with the reply, far inside the 120 s")
                self.assertIn(b"\r\nConnection: close\r\n", received)
                self.assertTrue(received.startswith(b"HTTP/1.1 200 "), received[:100])
        # HTTP/1.0 that asks to keep the connection keeps it.
        result = subprocess.run(["curl", "-s", "-i", "-b", jar, "--http1.0", "-H", "Connection: keep-alive",
                                 url + "/USER/DEFAULT.HTM"], capture_output=True, timeout=30)
        self.assertIn("\r\nConnection: Keep-Alive\r\n", result.stdout.decode("latin-1"))

    def test_zz_startup_macro_scheduled_events_and_a_restart(self):
        browser = self.browser()
        # After the start-up macro (30 s after the start), and never in the past however slowly the tests
        # before this one ran.
        fire = time.localtime(max(self.started + 42, time.time() + 15))
        statement = ("SYSADDMACRO('Mark', 'marks', 'SYSWRITETOLOG(''event ran''); DEVICECMD(1, ''SvcQryVersion'', N, V);');"
                     "SYSADDSCHEDULE('Soon', %d, %d, %d, %d, %d, %d, 'N', 0, 127, 0, 0, 0, 'ID');"
                     "SYSADDSCHEDULEMACRO(ID, 1, 'Missing'); SYSADDSCHEDULEMACRO(ID, 2, 'Mark');"
                     % (fire.tm_year, fire.tm_mon, fire.tm_mday, fire.tm_hour, fire.tm_min, fire.tm_sec))
        self.post(browser, COMMAND=statement)
        self.assertEqual(self.variables(browser)["ID"], "1")
        self.assertTrue(self.server.wait_log("Startup macro ran", timeout=45))
        self.assertTrue(self.server.wait_log("event ran", timeout=40))
        log = self.server.log()
        self.assertIn("Scheduler: Could not find macro with name [Missing]", log)
        self.assertTrue(self.server.wait_log("ExecuteCalcEvent created transaction"))
        self.assertTrue(self.server.wait_log("received completion message"))
        for name in ("macros.xml", "schedule.xml"):
            subprocess.run(["xmllint", "--noout", os.path.join(self.server.dir, "config", name)], check=True)
        # A restart reads back the same macros and events.
        self.assertEqual(self.server.stop(), 0)
        self.server.start()
        self.assertTrue(self.server.wait_log("InitMacroManager: Read 2 macros OK."))
        self.assertIn("InitSchedEventManager: Read 1 scheduled events OK.", self.server.log())
        browser = self.browser()
        self.post(browser, COMMAND="SYSQRYSCHEDEVENTID(1, D, S, T, A, E, M); SYSQRYMACROS(MN, MD);")
        values = self.variables(browser)
        self.assertEqual((values["D"], values["T"], values["M"]), ("Soon", "N", "Missing"))
        self.assertEqual(values["S"], time.strftime("%Y-%m-%d-%H:%M:%S", fire))
        self.assertEqual(values["MN"], ["Mark", "_Startup"])


class UnreachableDevices(ControllerOfDevices):
    """Devices that cannot answer, met through curl: a python3 device answering 500, a port where
    nothing listens, a name that does not resolve, a device whose connect packets are dropped. Each
    run is answered within seconds (not the 180 s time-out, nor the system's two-minute connect
    time-out), with the reachable device's values and the unanswered variable as it was."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="hallwarden-unreachable-")
        echo = FakeDevice("echo", cls.folder)
        refusing = FakeDevice("error", cls.folder)
        dropping = FakeDevice("drop", cls.folder)
        cls.picky = FakeDevice("refuse", cls.folder)
        with_reason = FakeDevice("refusing", cls.folder)
        explaining = FakeDevice("explained", cls.folder)
        cls.devices = (echo, refusing, dropping, cls.picky, with_reason, explaining)
        closed = FakeDevice("echo", cls.folder)
        closed.stop()  # its port is free again: nothing listens there
        cls.start_controller(((1, "Echo", "127.0.0.1", echo.port), (2, "Refusing", "127.0.0.1", refusing.port),
                              (3, "Closed", "127.0.0.1", closed.port), (4, "Unnamed", "nohost.invalid", 12130),
                              (5, "Dropping", "127.0.0.1", dropping.port), (6, "Picky", "127.0.0.1", cls.picky.port),
                              (7, "Refusing with a reason", "127.0.0.1", with_reason.port),
                              (8, "Explaining", "127.0.0.1", explaining.port)),
                             {"ANSWER.HTM": "N=<%N%>|R=<%R%>\n"})

    def post(self, statement):
        return post_with_curl(self.server, statement)

    def test_every_unreachable_device_answers_at_once(self):
        cases = ((2, "received HTTP response 500", "pending commands for DeviceID 2: the device answered HTTP 500."),
                 (3, "has generated error code - 10061", "pending commands which were marked complete."),
                 (4, "has generated error code - 11001", "pending commands which were marked complete."),
                 (5, "has generated error code - 10060", "pending commands which were marked complete."))
        for device, failure, given_up in cases:
            with self.subTest(device=device):
                before = self.server.log().count(given_up)
                status, page, seconds = self.post(
                    "SYSNEXTPAGE('answer.htm'); N='old'; R='old'; DEVICECMD(1, 'SvcQryVersion', N, V);"
                    "DEVICECMD(%d, 'SvcQryVersion', R, V);" % device)
                self.assertEqual(status, 200)
                # The dropped connect ends after its own limit of a few seconds.
                self.assertLess(seconds, 10 if device != 5 else 60, "far inside the 180 s time-out")
                self.assertEqual(page.strip(), "N=echo:SvcPgmName|R=old")
                self.assertTrue(self.server.wait_log(failure))
                # The line is written by the device's client thread, which may come after the page's answer.
                self.assertTrue(wait_until(lambda: self.server.log().count(given_up) > before),
                                "the device's commands were given up")
        # A second run to a device that failed fails as fast.
        status, page, seconds = self.post("SYSNEXTPAGE('answer.htm'); R='again'; DEVICECMD(3, 'SvcQryVersion', R, V);")
        self.assertEqual((status, page.strip()), (200, "N=echo:SvcPgmName|R=again"))
        self.assertLess(seconds, 10)


    def test_a_device_s_reason_is_logged_with_its_answer(self):
        # A command the device refuses, as the jukebox refuses one: its reason beside the return code; an
        # error answer: the first line of what its body says.
        cases = ((7, r"Transaction \d+ received completion message for action \d+\. Return Code: -2 "
                     r"\(Error occurred when reading the library: disk I/O error\)\n"),
                 (8, r"Transaction \d+ gave up 1 pending commands for DeviceID 8: the device answered HTTP 500 "
                     r"\(The device's disk is full\)\.\n"))
        for device, logged in cases:
            with self.subTest(device=device):
                status, page, _ = self.post("SYSNEXTPAGE('answer.htm'); R='old'; DEVICECMD(%d, 'SvcQryVersion', R, V);"
                                            % device)
                self.assertEqual(status, 200)
                self.assertTrue(self.server.wait_until_log(lambda log: re.search(logged, log)), self.server.log())

    def test_a_refused_document_gives_up_its_own_run_only(self):
        # Two panels (two sessions) wait on the same device at once; it answers the first document 500
        # (after 1.5 s) and the second with its values.
        statements = ("SYSNEXTPAGE('answer.htm'); N='old'; R='old'; DEVICECMD(6, 'SvcQryVersion', R, V);"
                      "DEVICECMD(6, 'SongLoadByGenre', 'refuse', 'Y');",
                      "SYSNEXTPAGE('answer.htm'); N='old'; R='old'; DEVICECMD(6, 'SvcQryVersion', R, V);")
        before = len(self.picky.requests())
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            refused = pool.submit(post_with_curl, self.server, statements[0], "refused.txt")
            self.assertTrue(wait_until(lambda: len(self.picky.requests()) > before), "the first document went out")
            answered = pool.submit(post_with_curl, self.server, statements[1], "answered.txt")
            results = (refused.result(), answered.result())
        self.assertEqual([(status, page.strip()) for status, page, _ in results],
                         [(200, "N=old|R=old"), (200, "N=old|R=refuse:SvcPgmName")])
        self.assertTrue(self.server.wait_log("pending commands for DeviceID 6: the device answered HTTP 500."))
        self.assertEqual(self.server.log().count("pending commands for DeviceID 6: the device answered HTTP 500."), 1)


SCHEDULE_WITH_FAULTS = """<?xml version="1.0" encoding="ISO-8859-1"?>
<teventlist>
  <tevent><id>1</id><desc>first</desc><eventdts>2030-01-01T08:00:00</eventdts><rpttype>D</rpttype>
    <rptamount>1</rptamount><rptmask>0</rptmask><commands><seq>1</seq><macro>A</macro></commands></tevent>
  <tevent><id>2</id><desc>lower</desc><eventdts>2030-01-01T09:00:00</eventdts><rpttype>d</rpttype>
    <rptamount>1</rptamount><rptmask>127</rptmask><commands><seq>1</seq><macro>B</macro></commands></tevent>
  <tevent><id>1</id><desc>again</desc><eventdts>2030-01-01T10:00:00</eventdts><rpttype>N</rpttype>
    <rptamount>0</rptamount><rptmask>127</rptmask><commands><seq>1</seq><macro>C</macro></commands></tevent>
  <tevent><id>4294967296</id><desc>far</desc><eventdts>2030-01-01T11:00:00</eventdts><rpttype>D</rpttype>
    <rptamount>1</rptamount><rptmask>4294967296</rptmask><commands><seq>1</seq><macro>D</macro></commands></tevent>
</teventlist>
"""


class OperatorFaults(unittest.TestCase):
    """What an operator meets: a schedule file with a repeated id and an entry that cannot run, and
    forms with repetitions that cannot run, all through curl."""

    @classmethod
    def setUpClass(cls):
        cls.server = Hallwarden(PROGRAM, STARTDIR, prepare=with_schedule(SCHEDULE_WITH_FAULTS)).start()

    @classmethod
    def tearDownClass(cls):
        end_server(cls.server)

    def post(self, statement, command_id=None):
        """The status and seconds of a /COMMAND form posted with curl in the test's session."""
        status, _, seconds = post_with_curl(self.server, statement, command_id=command_id)
        return status, seconds

    def schedule_file(self):
        with open(os.path.join(self.server.dir, "config", "schedule.xml")) as f:
            return f.read()

    def test_schedule_file_faults_are_reported_and_the_file_kept(self):
        log = self.server.log()
        self.assertIn("ReadSchedule: Duplicate event id 1; the first event with that id stays.", log)
        self.assertIn("ReadSchedule: Event 2 has repeat type [d] and weekday mask 127, which cannot run", log)
        # Numbers too large for an id or a mask are logged as the file writes them.
        self.assertIn("ReadSchedule: Event 4294967296 has repeat type [D] and weekday mask 4294967296, which cannot "
                      "run", log)
        self.assertIn("InitSchedEventManager: Read 3 scheduled events OK.", log)
        self.assertEqual(self.schedule_file(), SCHEDULE_WITH_FAULTS, "reading never rewrites the file")

    def test_repetitions_that_cannot_run_are_refused(self):
        before = self.schedule_file()
        status, _ = self.post("SYSADDSCHEDULE('Bad', 2031, 1, 1, 7, 0, 0, 'w', 1, 127, 0, 0, 0, 'NEWID');"
                              "SYSADDSCHEDULE('Bad', 2031, 1, 1, 7, 0, 0, 'W', 1, 128, 0, 0, 0, 'NEWID');"
                              "SYSUPDSCHEDULE(1, 2031, 1, 1, 7, 0, 0, 'h', 1, 127, 0, 0, 0, 'Bad');")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("Error -99 when executing statement num 3"))
        log = self.server.log()
        self.assertIn("Error -99 when executing statement num 1", log)
        self.assertIn("Error -99 when executing statement num 2", log)
        self.assertIn("SYSADDSCHEDULE: Repeat type [w] or weekday mask 127 refused", log)
        self.assertEqual(self.schedule_file(), before, "nothing stored, nothing changed")

    def test_numbers_refused_are_logged_as_they_were_sent(self):
        before = self.schedule_file()
        clamped = self.server.log().count("214748364")
        statements = [
            ("SYSADDSCHEDULE('Far', 2031, 1, 1, 7, 0, 0, 'D', 4294967295, 127, 0, 0, 0, 'NEWID');",
             "SYSADDSCHEDULE: Repeat amount 4294967295 refused: it is 0 to 9999."),
            ("SYSUPDSCHEDULE(1, 2031, 1, 1, 7, 0, 0, 'D', '99999999999', 127, 0, 0, 0, 'Far');",
             "SYSUPDSCHEDULE: Repeat amount 99999999999 refused: it is 0 to 9999."),
            ("SYSADDSCHEDULE('Far', 2031, 1, 1, -4294967295, 0, 0, 'D', 1, 127, 0, 0, 0, 'NEWID');",
             "SYSADDSCHEDULE: Start hour -4294967295 refused: it is 0 to 23."),
            ("SYSADDSCHEDULE('Far', 2031, 1, 1, 7, 0, 0, 'D', 1, 4294967296, 0, 0, 0, 'NEWID');",
             "SYSADDSCHEDULE: Repeat type [D] or weekday mask 4294967296 refused"),
            # Ids below the range: one above it would read as the far event of the file (2147483647).
            ("SYSDELSCHEDULE(-4294967297);", "SYSDELSCHEDULE: Event -4294967297 does not exist."),
            ("SYSADDSCHEDULEMACRO('-99999999999', 1, 'A');", "SYSADDSCHEDULEMACRO: Event -99999999999 does not exist."),
            ("SYSUPDSCHEDULE(-4294967299, 2031, 1, 1, 7, 0, 0, 'D', 1, 127, 0, 0, 0, 'Gone');",
             "SYSUPDSCHEDULE: Event -4294967299 does not exist."),
        ]
        status, _ = self.post("".join(statement for statement, _ in statements), command_id="4294967296")
        self.assertEqual(status, 200)
        last = "CommandID: 4294967296, Error -99 when executing statement num %d" % len(statements)
        self.assertTrue(self.server.wait_log(last), self.server.log())
        log = self.server.log()
        for _, line in statements:
            self.assertIn(line, log)
        self.assertEqual(log.count("214748364"), clamped, "no number shown as a conversion clamped it")
        self.assertEqual(self.schedule_file(), before, "nothing stored, nothing changed")

    def test_statements_about_events_or_dates_that_do_not_exist_say_so(self):
        before = self.schedule_file()
        status, _ = self.post("SYSUPDSCHEDULE(77, 2031, 1, 1, 7, 0, 0, 'D', 1, 127, 0, 0, 0, 'Gone');"
                              "SYSADDSCHEDULEMACRO(77, 1, 'A'); SYSDELSCHEDULE(77);"
                              "SYSADDSCHEDULE('Leap', 2031, 2, 30, 7, 0, 0, 'N', 0, 127, 0, 0, 0, 'NEWID');")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("Error -99 when executing statement num 4"))
        log = self.server.log()
        for number in (1, 2, 3):
            self.assertIn("Error -99 when executing statement num %d" % number, log)
        for line in ("SYSUPDSCHEDULE: Event 77 does not exist.", "SYSADDSCHEDULEMACRO: Event 77 does not exist.",
                     "SYSDELSCHEDULE: Event 77 does not exist.",
                     "SYSADDSCHEDULE: Start date 2031-02-30 does not exist."):
            self.assertIn(line, log)
        self.assertEqual(self.schedule_file(), before, "nothing stored, nothing changed")

    def test_macros_that_exist_or_do_not_are_refused_by_name(self):
        macros = os.path.join(self.server.dir, "config", "macros.xml")
        status, _ = self.post("SYSADDMACRO('_Startup', 'Other', 'SYSWRITETOLOG(''other'');');"
                              "SYSDELMACRO('NoSuchMacro'); SYSWRITETOLOG('macros refused');")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("macros refused"))
        log = self.server.log()
        for number, line in (
                (1, "SYSADDMACRO: Macro [_Startup] already exists; it stays as it was (SYSDELMACRO deletes it)."),
                (2, "SYSDELMACRO: Macro [NoSuchMacro] does not exist.")):
            self.assertIn("Error -99 when executing statement num %d" % number, log)
            self.assertIn(line, log)
        with open(macros) as f:
            self.assertIn("SYSWRITETOLOG('Startup macro ran');", f.read(), "the first macro stays")

    def test_trailing_white_space_is_no_error_and_schedule_refusals_name_the_argument(self):
        status, _ = self.post("SYSWRITETOLOG('trailing space'); \n\t")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("trailing space"))
        self.assertNotIn("Error parsing command string [SYSWRITETOLOG('trailing space');", self.server.log())
        before = self.schedule_file()
        status, _ = self.post("SYSADDSCHEDULE('', 2031, 1, 1, 7, 0, 0, 'N', 0, 127, 0, 0, 0, 'NEWID');"
                              "SYSADDSCHEDULE('Ends early', 2031, 1, 2, 7, 0, 0, 'D', 1, 127, 2031, 1, 1, 'NEWID');"
                              "SYSADDSCHEDULE('Huge', 2031, 1, 1, 7, 0, 0, 'D', 2147483647, 127, 0, 0, 0, 'NEWID');"
                              "SYSADDSCHEDULE('Minus', 2031, 1, 1, 7, 0, 0, 'Y', -1, 127, 0, 0, 0, 'NEWID');"
                              "SYSADDSCHEDULE('Digits', 2031, 1, 1, 7, 0, 0, 'Y', '99999999999999999999', 127, 0, 0, 0,"
                              " 'NEWID'); SYSWRITETOLOG('schedule refused');")
        self.assertEqual(status, 200)
        self.assertTrue(self.server.wait_log("schedule refused"))
        log = self.server.log()
        for number in range(1, 6):
            self.assertIn("Error -99 when executing statement num %d" % number, log)
        for line in ("SYSADDSCHEDULE: The description is empty.",
                     "SYSADDSCHEDULE: End date 2031-01-01 is before the start 2031-01-02T07:00:00.",
                     "SYSADDSCHEDULE: Repeat amount 2147483647 refused: it is 0 to 9999.",
                     "SYSADDSCHEDULE: Repeat amount -1 refused: it is 0 to 9999."):
            self.assertIn(line, log)
        # The text of digits is logged as it was sent, not as the conversion clamped it.
        self.assertEqual(log.count("SYSADDSCHEDULE: Repeat amount 2147483647 refused"), 1)
        self.assertIn("SYSADDSCHEDULE: Repeat amount 99999999999999999999 refused: it is 0 to 9999.", log)
        self.assertEqual(self.schedule_file(), before, "nothing stored, nothing changed")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
