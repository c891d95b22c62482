#!/usr/bin/env python3
"""PUTs a body of LENGTH bytes to PATH on 127.0.0.1:PORT in two stages: the header and the first FIRST
bytes of the body, then the shell COMMAND (run once those bytes are sent), then the rest of the body.
The answer is read all the while, and the rest stops going out once it has begun to come: a server
that refuses the body half way answers before it has read it all. The connection closes after the
answer. Prints the answer.

Usage: staged_put.py PORT PATH LENGTH FIRST COMMAND"""
import socket
import subprocess
import sys
import threading

port, path, length, first, command = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
s = socket.create_connection(("127.0.0.1", port))
answer = bytearray()
answered = threading.Event()


def read():
    s.settimeout(20)
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer.extend(chunk)
            answered.set()
    except OSError:
        pass
    answered.set()


reader = threading.Thread(target=read)
reader.start()
s.sendall(("PUT %s HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (path, length)).encode())
s.sendall(b"F" * first)
stage = subprocess.run(command, shell=True)
if stage.returncode != 0:
    sys.stderr.write("the command between the stages failed: %s\n" % command)
    sys.exit(2)
sent = first
chunk = b"R" * 65536
try:
    while sent < length and not answered.is_set():
        part = chunk[:min(len(chunk), length - sent)]
        s.sendall(part)
        sent += len(part)
except OSError:
    pass  # the server closed after answering; the answer is read below
reader.join()
sys.stdout.write(answer.decode("latin-1"))
sys.stdout.write("\n[sent %d of %d]\n" % (sent, length))
