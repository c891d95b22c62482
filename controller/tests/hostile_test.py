#!/usr/bin/env python3
"""Hallwarden among hostile peers, each beside a well-behaved browser: a schedule file with repeat
amounts no calendar holds (each event runs at its start and never again), one peer holding hundreds
of silent connections, a flood of requests without cookies, Connection headers with lists, and
malformed request lines.

Usage: hostile_test.py <Hallwarden> <assembled start directory>"""
import concurrent.futures
import http.client
import os
import socket
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from hallwarden import Hallwarden  # noqa: E402
from program_test import Browser, end_server, wait_until  # noqa: E402

PROGRAM, STARTDIR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

EVENT = """  <tevent><id>%d</id><desc>%s</desc><eventdts>%s</eventdts><rpttype>%s</rpttype>
    <rptamount>%s</rptamount><rptmask>127</rptmask><commands><seq>1</seq><macro>Mark%d</macro></commands></tevent>
"""
MACRO = "  <macro><name>Mark%d</name><desc>d</desc><cmdText>SYSWRITETOLOG('event %d ran');</cmdText></macro>\n"
HUGE = [("D", "2147483647"), ("W", "2147483647"), ("Y", "2147483647"), ("H", "2147483647"), ("M", "2147483647"),
        ("D", "4294967295"), ("Y", "4294967295")]
# Events 1 to 7 start soon after the program (once the start-up macro, 30 s after the start, has run
# and the scheduler ticks); events 8 to 14 are the same begun a year before, whose next runs lie
# centuries ahead; event 15, a one-off a little after the first ones, tells when later ticks have come.
SOON = list(range(1, len(HUGE) + 1))
LONG_AGO = list(range(len(HUGE) + 1, 2 * len(HUGE) + 1))
LATER = 2 * len(HUGE) + 1
YEAR = 365 * 86400


def schedule_text(first_run):
    def date(when):
        return time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(when))
    events = [(i, "huge %s%s" % (t, a), date(first_run), t, a) for i, (t, a) in zip(SOON, HUGE)]
    events += [(i, "huge %s%s a year ago" % (t, a), date(first_run - YEAR), t, a) for i, (t, a) in zip(LONG_AGO, HUGE)]
    events.append((LATER, "later", date(first_run + 20), "N", "0"))
    return ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<teventlist>\n' +
            "".join(EVENT % (i, desc, start, t, a, i) for i, desc, start, t, a in events) + "</teventlist>\n")


def with_huge_schedule(first_run):
    """A start directory step: the schedule above, and a macro per event that notes its run in the log."""
    def prepare(directory):
        with open(os.path.join(directory, "config", "schedule.xml"), "w") as f:
            f.write(schedule_text(first_run))
        with open(os.path.join(directory, "config", "macros.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<macrolist>\n' +
                    "  <macro><name>_Startup</name><desc>d</desc><cmdText>SYSWRITETOLOG('Startup macro ran');"
                    "</cmdText></macro>\n" + "".join(MACRO % (i, i) for i in range(1, LATER + 1)) + "</macrolist>\n")

    return prepare


def log_runs(log, event):
    """The times (seconds since the epoch) of the log's lines that say `event` ran."""
    marker = ":: event %d ran" % event
    return [time.mktime(time.strptime(line[:24], "%a %b %d %H:%M:%S %Y"))
            for line in log.splitlines() if line.endswith(marker)]


def raw(server, data, source="127.0.0.1", limit=10.0):
    """Sends bytes from `source` and reads until the server closes or `limit` passes: (reply, closed)."""
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(limit)
    s.connect(("127.0.0.1", server.port))
    s.sendall(data)
    reply, closed = b"", False
    end = time.time() + limit
    try:
        while time.time() < end:
            chunk = s.recv(65536)
            if not chunk:
                closed = True
                break
            reply += chunk
    except socket.timeout:
        pass
    s.close()
    return reply.decode("latin-1"), closed


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first_run = int(time.time()) + 45
        cls.server = Hallwarden(PROGRAM, STARTDIR, prepare=with_huge_schedule(cls.first_run)).start()

    @classmethod
    def tearDownClass(cls):
        end_server(cls.server)

    def browser(self):
        browser = Browser(self.server)
        status, page, _ = browser.request("GET", "/")
        self.assertEqual(status, 200)
        return browser

    def test_a_schedule_with_amounts_no_calendar_holds_runs_each_event_at_its_start_only(self):
        self.assertTrue(self.server.wait_log("InitSchedEventManager: Read %d scheduled events OK." % LATER))
        # Amounts beyond what a command may give are kept as the file has them: no entry is refused.
        self.assertNotIn("never runs", self.server.log())
        self.assertTrue(self.server.wait_log("Startup macro ran", timeout=60))
        # The one-off after the huge ones ran: every tick up to its time has come and gone.
        limit = self.first_run + 20 - time.time() + 120
        self.assertTrue(wait_until(lambda: log_runs(self.server.log(), LATER), limit), self.server.log())
        log = self.server.log()
        for event in SOON:
            runs = log_runs(log, event)
            self.assertEqual(len(runs), 1, "event %d runs once: %s" % (event, log))
            self.assertGreaterEqual(runs[0], self.first_run, "event %d never runs before its start" % event)
        for event in LONG_AGO:
            self.assertEqual(log_runs(log, event), [], "event %d comes round again in centuries" % event)
        self.assertNotIn("runs due at once", log)
        self.assertIsNone(self.server.process.poll(), self.server.errors())
        self.assertNotIn("runtime error", self.server.errors())
        browser = self.browser()
        self.assertEqual(browser.request("GET", "/DEFAULT.HTM")[0], 200)
        browser.close()

    def test_one_peer_with_hundreds_of_silent_connections_leaves_room_for_the_others(self):
        silent = []
        for _ in range(520):
            s = socket.socket()
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", self.server.port))
            silent.append(s)
        try:
            for s in silent:
                s.setblocking(False)
            refused = set()

            def count_refused():
                for s in silent:
                    try:
                        if s not in refused and s.recv(4096).startswith(b"HTTP/1.1 503"):
                            refused.add(s)
                    except BlockingIOError:
                        pass
                return len(refused) >= 520 - 448

            self.assertTrue(wait_until(count_refused, 60), "one peer holds at most 448 of the 512 places")
            browser = self.browser()
            self.assertEqual(browser.request("GET", "/DEFAULT.HTM")[0], 200, "another peer is served meanwhile")
            browser.close()
            # The listener takes connections in the order they came and refuses at once: with a later
            # peer's served, every silent connection has been taken or refused, and no more were refused.
            count_refused()
            self.assertEqual(len(refused), 520 - 448)
        finally:
            for s in silent:
                s.close()

    def test_requests_without_cookies_do_not_push_out_a_session_in_use(self):
        browser = self.browser()
        self.assertEqual(browser.request("POST", "/COMMAND", body="COMMAND=KEPT%3D'yes'%3B",
                                         headers={"Content-Type": "application/x-www-form-urlencoded"})[0], 200)

        def cookieless(count):
            """Requests as a script makes them: a connection each, never a cookie; the sessions made."""
            made = 0
            for _ in range(count):
                connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
                connection.request("GET", "/", headers={"Connection": "close"})
                response = connection.getresponse()
                response.read()
                made += 1 if response.getheader("Set-Cookie") else 0
                connection.close()
            return made

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            made = sum(pool.map(cookieless, [3000] * 4))
        self.assertEqual(made, 12000, "every request made a session: the table of 10,000 overflowed")
        # On a loaded machine the flood outlasts the server's idle time, which ends the kept connection as
        # it should: the session, not the connection, is what must stay.
        browser.close()
        browser.connection = self.server.connection()
        status, body, response = browser.request("GET", "/DEBUG")
        self.assertEqual(status, 200)
        self.assertIsNone(response.getheader("Set-Cookie"), "the session is still there")
        self.assertIn("KEPT", body)
        browser.close()

    def test_connection_lists_with_close_are_closed(self):
        for value in ("keep-alive, close", "close, TE", "TE,close"):
            reply, closed = raw(self.server, ("GET /DEFAULT.HTM HTTP/1.1\r\nConnection: %s\r\n\r\n" % value).encode())
            self.assertTrue(reply.startswith("HTTP/1.1 "), reply)
            self.assertIn("\r\nConnection: close\r\n", reply, value)
            self.assertTrue(closed, value)

    def test_malformed_request_lines_are_refused_with_400(self):
        for line in (b"GET /DEFAULT\t.HTM HTTP/1.1", b"PUT /a\tb.mp3 HTTP/1.1", b"GET  /DEFAULT.HTM HTTP/1.1",
                     b"GET /DEFAULT.HTM HTTP/1.1 extra"):
            reply, _ = raw(self.server, line + b"\r\nContent-Length: 3\r\n\r\nabc")
            self.assertTrue(reply.startswith("HTTP/1.1 400 Bad Request\r\n"), line + b": " + reply.encode("latin-1"))
        browser = self.browser()
        self.assertEqual(browser.request("GET", "/DEFAULT.HTM")[0], 200)
        browser.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
