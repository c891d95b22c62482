#!/usr/bin/env python3
"""A device service for the controller's tests: answers POST /control actionList documents.

Usage: fake_device.py MODE RECORD_FILE
Prints its port on the first line. Every request is appended to RECORD_FILE as one JSON line
(method, path, content type, body). Modes:
  echo       every action gets an actionResponse; each out argument's hostvar gets "<device>:<name>"
  error      status 500 with an empty body
  explained  status 500 with a body that says why, on two lines
  refusing   every action answered return code -2 with its reason, as the jukebox refuses one
  slow       as echo, after 1.5 s
  close      reads the request and closes the connection without an answer
  malformed  status 200 with a body that is not XML
  refuse     as echo, but a document with an argument value "refuse" gets status 500 after 1.5 s
  drop       never takes a connection: its listening queue is kept full, so a connect's packets are
             dropped and the connect waits (as for a device whose network drops them)
"""
import http.server
import json
import re
import select
import socket
import socketserver
import sys
import time

MODE = sys.argv[1]
RECORD = sys.argv[2]


REFUSAL = "Error occurred when reading the library: disk I/O error"


def answer_actions(body):
    responses = []
    for action in re.findall(r"<action>(.*?)</action>", body, re.S):
        name = re.search(r"<actionName>(.*?)</actionName>", action).group(1)
        trans = re.search(r"<transID>(.*?)</transID>", action).group(1)
        action_id = re.search(r"<actionID>(.*?)</actionID>", action).group(1)
        arguments = ""
        for argument in re.findall(r"<argument>(.*?)</argument>", action, re.S):
            hostvar = re.search(r"<hostvar>(.*?)</hostvar>", argument)
            arg_name = re.search(r"<name>(.*?)</name>", argument).group(1)
            if hostvar:
                arguments += ("<argument><name>%s</name><seq>1</seq><hostvar>%s</hostvar><value>%s:%s</value>"
                              "</argument>" % (arg_name, hostvar.group(1), MODE, arg_name))
        code, message = (-2, REFUSAL) if MODE == "refusing" else (0, "OK")
        responses.append("<actionResponse><actionName>%s</actionName><actionID>%s</actionID><transID>%s</transID>"
                         "<actionReturnCode>%d</actionReturnCode><actionReturnMsg>%s</actionReturnMsg>%s"
                         "</actionResponse>" % (name, action_id, trans, code, message, arguments))
    return ('<?xml version="1.0" encoding="ISO-8859-1"?><actionResponseList>%s</actionResponseList>'
            % "".join(responses))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("latin-1")
        with open(RECORD, "a") as record:
            record.write(json.dumps({"method": "POST", "path": self.path,
                                     "type": self.headers.get("Content-Type", ""), "body": body}) + "\n")
        if MODE == "close":
            self.close_connection = True
            return
        if MODE == "slow":
            time.sleep(1.5)
        status, reply = 200, answer_actions(body)
        if MODE == "error":
            status, reply = 500, ""
        elif MODE == "explained":
            status, reply = 500, "The device's disk is full\r\nFree some room and send it again.\r\n"
        elif MODE == "refuse" and "<value>refuse</value>" in body:
            time.sleep(1.5)
            status, reply = 500, ""
        elif MODE == "malformed":
            reply = "<actionResponse><transID>"
        data = reply.encode("latin-1")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def drop_connects():
    """A listener whose queue (backlog 0) is filled by connects of its own and never accepted from:
    the kernel drops every further SYN, as a network that loses the packets does."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(3):
        filler = socket.socket()
        filler.setblocking(False)
        filler.connect_ex(("127.0.0.1", port))
        fillers.append(filler)
    # The queue is full once a filler's connect has gone through: only then is the port given.
    through = select.select([], fillers, [], 30)[1]
    if not any(f.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0 for f in through):
        sys.exit("fake_device.py: the listening queue could not be filled")
    print(port, flush=True)
    while True:
        time.sleep(3600)


if MODE == "drop":
    drop_connects()
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
