#!/usr/bin/env python3
"""Raw HTTP peers for the connection tests: each mode talks to 127.0.0.1:<port> byte for byte and
prints what came back, so the test can check exactly what the server answered."""
import socket
import struct
import sys
import threading
import time


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=5)


def read_all(s, limit=10.0):
    data = b""
    end = time.monotonic() + limit
    try:
        while time.monotonic() < end:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return data


def server_side(port, peer_port):
    """The server's side of its connection from `peer_port` as the kernel shows it: (state, bytes queued
    to send, bytes unread), with peer port 0 its listening socket, whose unread count is the connections
    waiting to be accepted; None while that side is not there."""
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            local, remote, state, queues = fields[1], fields[2], fields[3], fields[4]
            if int(local.split(":")[1], 16) == port and int(remote.split(":")[1], 16) == peer_port:
                sent, unread = queues.split(":")
                return int(state, 16), int(sent, 16), int(unread, 16)
    return None


def unread_at_server(port, s):
    """The bytes the kernel holds, unread by the server, on its side of the connection `s`; None while
    that side is not there."""
    side = server_side(port, s.getsockname()[1])
    return side[2] if side else None


def wait_until(done, limit=30.0):
    """Waits, bounded, until done() holds; says whether it did."""
    end = time.monotonic() + limit
    while not done():
        if time.monotonic() >= end:
            return done()
        time.sleep(0.01)
    return True


def go_on_when_told():
    """Waits for the test's line on standard input: the test saw the server reach the state it waits for."""
    sys.stdin.readline()


def out(data):
    sys.stdout.write(data.decode("latin-1"))
    sys.stdout.flush()


def split(port):
    s = connect(port)
    s.settimeout(20)  # the answer waits for the owner's window, which a loaded machine may keep busy
    request = b"POST /split HTTP/1.1\r\nContent-Length: 11\r\nConnection: close\r\n\r\nhello world"
    # The pauses are the case: every two bytes go out on their own (a loaded machine only spaces them more).
    for i in range(0, len(request), 2):
        s.sendall(request[i:i + 2])
        time.sleep(0.002)
    out(read_all(s))


def slow(port):
    s = connect(port)
    request = b"POST /slow HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nslow"
    # A slow sender is the case: a byte every 40 ms.
    for byte in request:
        s.sendall(bytes([byte]))
        time.sleep(0.04)
    out(read_all(s))


def header_forever(port):
    s = connect(port)
    s.sendall(b"GET / HTTP/1.1\r\n")
    sent = 0
    try:
        # Paced, as a client that keeps sending lines does; the server must refuse before the 400th.
        for _ in range(400):
            s.sendall(b"X-Long: " + b"a" * 1000 + b"\r\n")
            sent += 1
            time.sleep(0.001)
    except (BrokenPipeError, ConnectionResetError):
        pass
    out(read_all(s))
    sys.stdout.write("\nlines sent %d\n" % sent)


def long_body(port):
    s = connect(port)
    s.sendall(b"POST /long HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA")
    s.shutdown(socket.SHUT_WR)
    out(read_all(s))


def reset(port):
    s = connect(port)
    s.sendall(b"POST /reset HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + b"r" * 1000)
    # The reset comes while the server reads the body: once it has taken what was sent.
    if not wait_until(lambda: unread_at_server(port, s) == 0):
        sys.stdout.write("the server never read the start of the request\n")
    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    s.close()
    sys.stdout.write("reset\n")


def raw(port, text):
    s = connect(port)
    s.sendall(text.encode("latin-1").decode("unicode_escape").encode("latin-1"))
    out(read_all(s, 3.0))


def read_reply(s, data=b""):
    """One reply framed by its Content-Length: (header, body); body short when the peer closed. `data`:
    what was read of it already."""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            return data, b""
        data += chunk
    header, first = data.split(b"\r\n\r\n", 1)
    length = 0
    for line in header.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    # A bytearray grows in place: appending to bytes copies the whole body each time, which made
    # reading a 40 MB reply take minutes.
    body = bytearray(first)
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    return header, bytes(body)


def half_close(port):
    """Sends a request, ends its sending side and waits for the (deferred) reply."""
    s = connect(port)
    s.settimeout(20)
    s.sendall(b"POST /half HTTP/1.1\r\nContent-Length: 1\r\n\r\nx")
    s.shutdown(socket.SHUT_WR)
    print("half-closed", flush=True)
    out(read_all(s, 20.0))


def half_close_large(port):
    """Asks for a large reply, ends its sending side at once (as some HTTP/1.0 clients do) and reads
    the whole reply, then waits for the server's end of the connection."""
    s = connect(port)
    s.settimeout(30)
    s.sendall(b"GET /large HTTP/1.0\r\n\r\n")
    s.shutdown(socket.SHUT_WR)
    header, body = read_reply(s)
    closed = s.recv(1) == b""
    sys.stdout.write("%s got %d %s\n" % (header.split(b"\r\n")[0].decode("latin-1"), len(body),
                                         "closed" if closed else "open"))


def read_then_close(port):
    """Asks for a large reply, takes a little of it and goes."""
    s = connect(port)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(b"GET /large HTTP/1.1\r\n\r\n")
    got = s.recv(4096)
    # Goes while the server is in the middle of the reply: its side holds bytes it could not send yet.
    if not wait_until(lambda: (server_side(port, s.getsockname()[1]) or (0, 0, 0))[1] > 0):
        sys.stdout.write("the server's reply never waited on this peer\n")
    s.close()
    sys.stdout.write("took %d bytes\n" % len(got))


def stall(port, text):
    """Sends part of a request, then nothing (or one byte every 100 ms with "drip"): prints what came
    back and when the server closed."""
    s = connect(port)
    s.settimeout(0.1)
    start = time.monotonic()
    s.sendall(text.encode("latin-1").decode("unicode_escape").encode("latin-1"))
    data = b""
    while time.monotonic() - start < 15:
        try:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        except socket.timeout:
            if sys.argv[1] == "drip":
                try:
                    s.sendall(b"X")
                except OSError:
                    break
        except ConnectionResetError:
            break
    out(data)
    sys.stdout.write("\nclosed after %.2f\n" % (time.monotonic() - start))


def idle(port):
    """One request on a kept connection, then silence: prints when the server closed."""
    s = connect(port)
    s.settimeout(15)
    s.sendall(b"GET /idle HTTP/1.1\r\n\r\n")
    header, _ = read_reply(s)
    start = time.monotonic()
    rest = read_all(s, 15.0)
    sys.stdout.write("%s\nclosed after %.2f with %d bytes\n"
                     % (header.split(b"\r\n")[0].decode(), time.monotonic() - start, len(rest)))


def cap(port, count):
    """Holds `count` connections, then tries one more (the listener takes connections in the order
    they came); lets them go, and once told that the server has ended their handlers tries again."""
    held = [connect(port) for _ in range(count)]
    extra = connect(port)
    sys.stdout.write("over the cap: %s\n" % read_all(extra, 3.0).split(b"\r\n")[0].decode())
    for h in held:
        h.close()
    print("let go", flush=True)
    go_on_when_told()
    again = connect(port)
    again.sendall(b"GET /again HTTP/1.1\r\nConnection: close\r\n\r\n")
    sys.stdout.write("after: %s\n" % read_all(again, 3.0).split(b"\r\n")[0].decode())


def overload(port, clients, seconds):
    """`clients` threads ask for a page on a connection of its own each, one after the other, for
    `seconds`: beyond the server's limit some are served and some refused in turn, all the while.
    Prints how many were served and how many refused (503)."""
    counts = {"served": 0, "refused": 0, "other": 0}
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def client():
        while time.monotonic() < end:
            try:
                s = connect(port)
                s.sendall(b"GET /overload HTTP/1.1\r\nConnection: close\r\n\r\n")
                status = read_all(s, 10.0).split(b"\r\n")[0]
                s.close()
            except OSError:
                status = b""
            kind = ("served" if status.startswith(b"HTTP/1.1 200") else
                    "refused" if status.startswith(b"HTTP/1.1 503") else "other")
            with lock:
                counts[kind] += 1

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("served %d refused %d other %d" % (counts["served"], counts["refused"], counts["other"]), flush=True)


def silent_flood(port, count):
    """A hostile peer (from 127.0.0.2) opens `count` connections and never sends a byte; meanwhile a
    well-behaved peer (127.0.0.1) asks for a page. Prints how many were held and how many refused,
    the other peer's answer, and when the server closed the first silent connection."""
    begun = time.monotonic()
    silent = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.2", 0))
        s.settimeout(5)
        s.connect(("127.0.0.1", port))
        silent.append(s)
    # A refused connection is answered at once; the listener may take a while to reach the last ones,
    # so the count is taken once the listener has taken them all and the count has stopped changing.
    for s in silent:
        s.setblocking(False)
    answered, last_change, end = set(), time.monotonic(), time.monotonic() + 30
    while time.monotonic() < end and time.monotonic() - last_change < 1.0:
        if (server_side(port, 0) or (0, 0, 0))[2] > 0:
            last_change = time.monotonic()  # connections still wait to be accepted
        for s in silent:
            if s in answered:
                continue
            try:
                if s.recv(65536):
                    answered.add(s)
                    last_change = time.monotonic()
            except BlockingIOError:
                pass
        time.sleep(0.1)
    held = [s for s in silent if s not in answered]
    refused = len(answered)
    sys.stdout.write("held %d refused %d\n" % (len(held), refused))
    other = connect(port)
    other.sendall(b"GET /other HTTP/1.1\r\nConnection: close\r\n\r\n")
    sys.stdout.write("other peer: %s\n" % read_all(other, 10.0).split(b"\r\n")[0].decode())
    first = held[0]
    first.setblocking(True)
    first.settimeout(30)
    rest = read_all(first, 30.0)
    sys.stdout.write("silent closed after %.2f with %d bytes\n" % (time.monotonic() - begun, len(rest)))


def flood(port, count):
    """A hostile peer (from 127.0.0.2) opens `count` connections as fast as it can; right after, a client
    from 127.0.0.1 asks for a page. Prints the client's answer and how often its side had to send a
    packet again (a connection the listen queue dropped is retried only after a second); then the
    peer lets its connections go."""
    import errno
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 64)), hard))
    hostile = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.bind(("127.0.0.2", 0))
        if s.connect_ex(("127.0.0.1", port)) not in (0, errno.EINPROGRESS):
            break
        hostile.append(s)
    begun = time.monotonic()
    other = socket.socket()
    other.settimeout(10)
    other.connect(("127.0.0.1", port))
    other.sendall(b"GET /other HTTP/1.1\r\nConnection: close\r\n\r\n")
    answer = read_all(other, 10.0).split(b"\r\n")[0].decode()
    # struct tcp_info: tcpi_total_retrans is the 32-bit count at byte 100.
    info = other.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
    retransmitted = struct.unpack_from("I", info, 100)[0]
    sys.stdout.write("other client: %s, sent again %d times (%.2f s; %d hostile connections)\n"
                     % (answer, retransmitted, time.monotonic() - begun, len(hostile)))
    sys.stdout.flush()
    for s in hostile:
        s.close()


def ask(port):
    """Asks what it is told, a line at a time on its standard input: "kept <path>" on one connection kept
    open between requests, "new <path>" on a connection of its own. Prints each answer's status line and
    its Retry-After line, if any ("<status>; Retry-After: <n>"), or "no answer" when none came within 10 s."""
    kept = None
    for line in sys.stdin:
        how, path = line.split()
        s = None
        try:
            if how == "kept":
                kept = kept or connect(port)
                s = kept
            else:
                s = connect(port)
            s.settimeout(10)
            ending = b"\r\n" if how == "kept" else b"Connection: close\r\n\r\n"
            s.sendall(b"GET " + path.encode("latin-1") + b" HTTP/1.1\r\n" + ending)
            header, _ = read_reply(s)
        except OSError:
            header = b""
        if how != "kept" and s is not None:
            s.close()
        lines = header.split(b"\r\n")
        retry = [l.decode("latin-1") for l in lines[1:] if l.lower().startswith(b"retry-after:")]
        print((lines[0].decode("latin-1") if header else "no answer") + "".join("; " + r for r in retry), flush=True)


def whoami(port):
    """Prints the port it connects from, then makes one request."""
    s = connect(port)
    print(s.getsockname()[1], flush=True)
    s.sendall(b"GET /whoami HTTP/1.1\r\nConnection: close\r\n\r\n")
    read_all(s)


def sequence(port, count):
    """Makes `count` requests one after another, each on a connection of its own."""
    answered = 0
    for i in range(count):
        s = connect(port)
        s.sendall(b"GET /next%d HTTP/1.1\r\nConnection: close\r\n\r\n" % i)
        if read_all(s, 10.0).startswith(b"HTTP/1.1 200"):
            answered += 1
        s.close()
    print("answered %d" % answered, flush=True)


def file_changes(port, path, change):
    """Asks for a large file on a kept connection, changes the file while the reply is under way,
    then reads the reply and asks again on the same connection."""
    s = connect(port)
    s.settimeout(10)
    s.sendall(b"GET /file HTTP/1.1\r\n\r\n")
    started = s.recv(65536)  # the reply is under way
    if change == "grow":
        with open(path, "ab") as f:
            f.write(b"G" * 1000000)
    else:
        with open(path, "r+b") as f:
            f.truncate(100000)
    header, body = read_reply(s, started)
    announced = 0
    for line in header.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            announced = int(line.split(b":", 1)[1])
    sys.stdout.write("announced %d got %d\n" % (announced, len(body)))
    try:
        s.sendall(b"GET /small HTTP/1.1\r\n\r\n")
        # The next reply's head, framed: reading on to the end of a kept connection would wait out the
        # socket's time-out.
        nxt, _ = read_reply(s)
    except OSError:
        nxt = b""
    sys.stdout.write("next: %s\n" % nxt.split(b"\r\n")[0].decode("latin-1"))


def stress(port, clients, per_client):
    """`clients` kept-alive connections each make `per_client` requests whose head and body go out in
    two writes (as many client libraries send them), while two more threads keep opening and closing
    connections beside them. Prints how many requests were answered right and how many were lost."""
    answered = [0]
    lost = [0]
    lock = threading.Lock()
    done = threading.Event()

    def client(k):
        ok = 0
        try:
            s = connect(port)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.settimeout(30)  # a lost request fails the case instead of hanging it
            for i in range(per_client):
                body = b"body-%d-%d" % (k, i)
                s.sendall(b"POST /c%d/%d HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % (k, i, len(body)))
                if i % 2:
                    time.sleep(0)  # lets the body arrive while the server is reading the head
                s.sendall(body)
                header, reply = read_reply(s)
                if not header.startswith(b"HTTP/1.1 200") or reply != b"POST /c%d/%d %s" % (k, i, body):
                    break
                ok += 1
            s.close()
        except OSError:
            pass
        with lock:
            answered[0] += ok
            lost[0] += per_client - ok

    def churn():
        while not done.is_set():
            try:
                s = connect(port)
                s.sendall(b"GET /churn HTTP/1.1\r\n")  # part of a head, then gone
                s.close()
                s = connect(port)
                s.close()
            except OSError:
                pass

    churners = [threading.Thread(target=churn) for _ in range(2)]
    workers = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
    for t in churners + workers:
        t.start()
    for t in workers:
        t.join()
    done.set()
    for t in churners:
        t.join()
    print("answered %d lost %d" % (answered[0], lost[0]), flush=True)


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "raw":
        raw(port, sys.argv[3])
    elif mode in ("stall", "drip"):
        stall(port, sys.argv[3])
    elif mode == "cap":
        cap(port, int(sys.argv[3]))
    elif mode == "overload":
        overload(port, int(sys.argv[3]), float(sys.argv[4]))
    elif mode == "silent-flood":
        silent_flood(port, int(sys.argv[3]))
    elif mode == "flood":
        flood(port, int(sys.argv[3]))
    elif mode == "stress":
        stress(port, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "sequence":
        sequence(port, int(sys.argv[3]))
    elif mode == "file-changes":
        file_changes(port, sys.argv[3], sys.argv[4])
    else:
        {"split": split, "slow": slow, "header-forever": header_forever, "long-body": long_body,
         "reset": reset, "half-close": half_close,
         "half-close-large": half_close_large, "read-then-close": read_then_close,
         "idle": idle, "whoami": whoami, "ask": ask}[mode](port)


if __name__ == "__main__":
    main()
