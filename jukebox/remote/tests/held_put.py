#!/usr/bin/env python3
"""Holds an upload on one connection to 127.0.0.1:PORT while a command runs, then closes it.

PUTs PATH with a body of LENGTH bytes, asking for "100 Continue". With SEND "whole" the body goes out
whole and the answer is read; with "none" no byte of it goes out once the server has said to go on (it
has then promised the body its room), so the upload stays under way. Then COMMAND (the rest of the
arguments, run without a shell) runs with the connection still open. Prints what the command printed,
then "[held] " and the held upload's answer.

Usage: held_put.py PORT PATH LENGTH whole|none COMMAND..."""
import socket
import subprocess
import sys

port, path, length, send, command = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
s = socket.create_connection(("127.0.0.1", port))
s.settimeout(30)
answer = bytearray()


def read_answer():
    """Reads one answer, interim or final, headers and body; returns its status line."""
    global answer
    while b"\r\n\r\n" not in answer:
        chunk = s.recv(65536)
        if not chunk:
            raise SystemExit("the server closed before it answered:\n" + answer.decode("latin-1"))
        answer.extend(chunk)
    head, _, rest = bytes(answer).partition(b"\r\n\r\n")
    status = head.split(b"\r\n")[0].decode("latin-1")
    size = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            size = int(value.strip())
    while len(rest) < size:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    answer = bytearray(rest[size:])
    return status


s.sendall(("PUT %s HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\nExpect: 100-continue\r\n\r\n" % (path, length)).encode())
held = read_answer()
if " 100 " in held and send == "whole":
    s.sendall(b"H" * length)
    held = read_answer()
done = subprocess.run(command, stdout=subprocess.PIPE)
sys.stdout.write(done.stdout.decode("latin-1"))
sys.stdout.write("\n[held] %s\n" % held)
s.close()
sys.exit(done.returncode)
