"""Runs Hallwarden in a copy of its start directory for the tests: its own registry store (with the
port), its own lock folder, and its log; ended with SIGTERM through its normal shutdown."""
import http.client
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from free_port import free_port  # noqa: E402

# The exit code of a controller whose web port another program took first.
EXIT_PORT_TAKEN = 2


def listens(pid, port):
    """Whether process `pid` itself listens on TCP `port`: a connection that gets through may have
    reached another program that took the port first."""
    sockets = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            sockets.add(target[len("socket:["):-1])
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as rows:
                next(rows)
                for row in rows:
                    fields = row.split()
                    listening = fields[3] == "0A"
                    if listening and int(fields[1].rsplit(":", 1)[1], 16) == port and fields[9] in sockets:
                        return True
        except OSError:
            continue
    return False


class Hallwarden:
    def __init__(self, program, startdir, prepare=None, logs=True):
        self.program = program
        self.root = tempfile.mkdtemp(prefix="hallwarden-")
        self.dir = os.path.join(self.root, "start")
        # Links stay links: the jukebox beside the start directory is never started by a test. The
        # build's registry store there is private to the user who built (and not this run's store).
        shutil.copytree(startdir, self.dir, symlinks=True,
                        ignore=shutil.ignore_patterns("registry.txt", "registry.txt.lock"))
        if not logs:
            shutil.rmtree(os.path.join(self.dir, "Logs"))
        self.registry = os.path.join(self.root, "registry.txt")
        self.store_port(free_port())
        self.env = dict(os.environ)
        self.env["QH_REGISTRY"] = self.registry
        self.env["QH_LOCK_DIR"] = os.path.join(self.root, "locks")
        os.makedirs(self.env["QH_LOCK_DIR"])
        self.env.pop("QH_DISPLAY", None)
        if prepare:
            prepare(self.dir)
        self.process = None

    def store_port(self, port):
        """Stores the web port; a store that exists keeps every other value."""
        self.port = port
        line = '"WebSocketNumber"=dword:%08x\n' % self.port
        if not os.path.exists(self.registry):
            with open(self.registry, "w") as store:
                store.write("[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse\\FrameWork]\n" + line)
            return
        with open(self.registry) as store:
            lines = [line if old.startswith('"WebSocketNumber"=') else old for old in store]
        with open(self.registry, "w") as store:
            store.writelines(lines)

    def start(self, tries=3):
        self.stderr = open(os.path.join(self.root, "stderr.txt"), "w+")
        self.process = subprocess.Popen([self.program], cwd=self.dir, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        # As long as the program lives, within a minute by the clock: built with the sanitizers, its
        # start takes many seconds on a loaded machine.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                # Another test's program took the port between the pick and the bind: another port.
                if self.process.returncode == EXIT_PORT_TAKEN and tries > 1:
                    self.stderr.close()
                    self.store_port(free_port())
                    return self.start(tries - 1)
                raise RuntimeError("Hallwarden ended at start: %s" % self.errors())
            if listens(self.process.pid, self.port):
                return self
            time.sleep(0.05)
        raise RuntimeError("Hallwarden does not listen on %d within 60 s of its start" % self.port)

    def stop(self, timeout=20):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise
        return self.process.returncode

    def cleanup(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def errors(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()

    def log_path(self):
        return os.path.join(self.dir, "Logs", "HallwardenLog.txt")

    def log(self):
        path = self.log_path()
        if not os.path.exists(path):
            return ""
        with open(path, encoding="latin-1") as log:
            return log.read()

    def wait_log(self, text, timeout=30):
        return self.wait_until_log(lambda log: text in log, timeout)

    def wait_until_log(self, done, timeout=30):
        """Whether done(the log's text) came true within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if done(self.log()):
                return True
            time.sleep(0.05)
        return done(self.log())

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
