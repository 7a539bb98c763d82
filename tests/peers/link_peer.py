#!/usr/bin/env python3
"""A link peer written from the README's "Links to other programs", and the test that runs it.

As a library: LinkPeer.open(service, topic) finds the service's socket in the links folder and
opens a conversation; request, advise_start, next_advise, advise_stop, poke, execute and bye speak
the protocol.

As a test (python3 link_peer.py --server PATH): starts the link server at PATH with a private
XDG_RUNTIME_DIR, then checks its System topic, an advise loop, refused pokes and executes, that
malformed and oversized frames close only the connection that sent them, and that the server's
socket goes when the server ends.
"""

import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

CONNECT, REQUEST, DATA, ADVSTART, ADVDATA, ADVSTOP = b"C", b"R", b"D", b"S", b"V", b"U"
POKE, EXECUTE, ACK, NACK, BYE = b"P", b"E", b"A", b"N", b"B"
MAX_BODY = 1048576


def links_folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/"):
        return os.path.join(runtime, "quorel-links")
    return "/tmp/quorel-links-%d" % os.geteuid()


def service_sockets(service):
    """Paths of the service's sockets: <service>.<pid>.sock, read from the right."""
    folder = links_folder()
    info = os.lstat(folder)
    if not os.path.isdir(folder) or os.path.islink(folder) or info.st_uid != os.geteuid():
        raise RuntimeError("links folder is not ours: " + folder)
    found = []
    for name in sorted(os.listdir(folder)):
        parts = name.rsplit(".", 2)
        if len(parts) == 3 and parts[2] == "sock" and parts[1].isdigit() and parts[0].lower() == service.lower():
            found.append(os.path.join(folder, name))
    return found


def string(text):
    data = text.encode("utf-8")
    assert len(data) <= 255
    return struct.pack(">H", len(data)) + data


def frame(kind, body=b""):
    return kind + struct.pack(">I", len(body)) + body


def take_string(body, at):
    (n,) = struct.unpack_from(">H", body, at)
    return body[at + 2 : at + 2 + n].decode("utf-8"), at + 2 + n


class Closed(Exception):
    pass


class LinkPeer:
    def __init__(self, sock):
        self.sock = sock
        self.pending = b""
        self.pushed = []  # (item, bytes) of ADVDATA that came while waiting for an answer

    @classmethod
    def open(cls, service, topic, timeout=5.0):
        for path in service_sockets(service):
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.settimeout(timeout)
            try:
                sock.connect(path)
            except ConnectionRefusedError:
                sock.close()  # stale: nobody listens there
                continue
            peer = cls(sock)
            if peer.call(frame(CONNECT, string(topic)))[0] == ACK:
                return peer
            peer.bye()
        return None

    def send(self, data):
        self.sock.sendall(data)

    def read_frame(self):
        """The next frame as (type, body); raises Closed at the end of the stream."""
        while True:
            if len(self.pending) >= 5:
                (n,) = struct.unpack_from(">I", self.pending, 1)
                if n > MAX_BODY:
                    raise RuntimeError("oversized frame from the server")
                if len(self.pending) >= 5 + n:
                    kind, body = self.pending[0:1], self.pending[5 : 5 + n]
                    self.pending = self.pending[5 + n :]
                    return kind, body
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed()
            self.pending += chunk

    def answer(self):
        """The next answer; ADVDATA met on the way is acknowledged and kept in pushed."""
        while True:
            kind, body = self.read_frame()
            if kind == ADVDATA:
                item, at = take_string(body, 0)
                self.pushed.append((item, body[at:]))
                self.send(frame(ACK))
                continue
            return kind, body

    def call(self, data):
        self.send(data)
        return self.answer()

    def request(self, item, fmt="TEXT"):
        """The item's data as text, or None when refused."""
        kind, body = self.call(frame(REQUEST, string(item) + string(fmt)))
        if kind == NACK:
            return None
        assert kind == DATA, kind
        name, at = take_string(body, 0)
        assert name == item, (name, item)
        return body[at:].decode("utf-8")

    def advise_start(self, item, fmt="TEXT"):
        return self.call(frame(ADVSTART, string(item) + string(fmt)))[0] == ACK

    def next_advise(self):
        """The next pushed value as (item, text), acknowledged."""
        if self.pushed:
            item, data = self.pushed.pop(0)
            return item, data.decode("utf-8")
        kind, body = self.read_frame()
        assert kind == ADVDATA, kind
        item, at = take_string(body, 0)
        self.send(frame(ACK))
        return item, body[at:].decode("utf-8")

    def advise_stop(self, item):
        return self.call(frame(ADVSTOP, string(item)))[0] == ACK

    def poke(self, item, text, fmt="TEXT"):
        return self.call(frame(POKE, string(item) + string(fmt) + text.encode("utf-8")))[0] == ACK

    def execute(self, command):
        return self.call(frame(EXECUTE, command.encode("utf-8")))[0] == ACK

    def closed_by_server(self):
        try:
            while True:
                self.read_frame()
        except (Closed, ConnectionResetError):
            return True
        except socket.timeout:
            return False

    def bye(self):
        try:
            self.send(frame(BYE))
        except OSError:
            pass
        self.sock.close()


# --- The test ---

failures = []


def check(what, got, want):
    if got == want:
        print("ok   " + what)
    else:
        print("FAIL %s: got %r, want %r" % (what, got, want))
        failures.append(what)


def run_checks(service):
    system = LinkPeer.open(service, "System")
    check("CONNECT System is accepted", system is not None, True)
    if system is None:
        return
    check("Topics", system.request("Topics"), "Demo\tSystem")
    check("SysItems", system.request("SysItems"), "Formats\tTopicItemList\tSysItems\tTopics")
    check("TopicItemList, named in any case", system.request("topicitemlist"), "Formats\tTopicItemList\tSysItems\tTopics")
    check("Formats", system.request("Formats"), "TEXT")
    check("an unknown item is refused", system.request("Nothing"), None)
    check("an unknown topic is refused", LinkPeer.open(service, "Nope"), None)
    check("POKE is refused", system.poke("Topics", "x"), False)
    check("EXECUTE is refused", system.execute('[OPEN("x")]'), False)
    system.send(frame(b"Z", b"unknown"))
    check("an unknown type gets NACK", system.answer()[0], NACK)

    demo = LinkPeer.open(service, "Demo")
    check("a System item is not on Demo", demo.request("Topics"), None)
    check("Counter may be advised", demo.advise_start("Counter"), True)
    values = []
    for _ in range(3):
        item, text = demo.next_advise()
        check("pushed item is Counter", item, "Counter")
        values.append(int(text))
    check("pushed values count up", values == sorted(values) and values[0] < values[-1], True)
    check("Topics may not be advised", system.advise_start("Topics"), False)
    check("ADVSTOP", demo.advise_stop("Counter"), True)
    demo.pushed.clear()  # pushed before the server read ADVSTOP
    demo.sock.settimeout(0.3)
    try:
        demo.read_frame()
        quiet = False
    except socket.timeout:
        quiet = True
    check("nothing pushed after ADVSTOP's ACK", quiet, True)
    demo.sock.settimeout(5.0)
    check("Counter can be requested", demo.request("Counter").isdigit(), True)

    # Bad frames close the connection that sent them; the others go on being served.
    bad_frames = [
        ("a malformed frame (string cut short)", frame(REQUEST, struct.pack(">H", 40) + b"Topics")),
        ("an oversized frame", REQUEST + struct.pack(">I", MAX_BODY + 1)),
        ("a string of 256 bytes", frame(REQUEST, struct.pack(">H", 256) + b"i" * 256 + string("TEXT"))),
    ]
    for what, data in bad_frames:
        bad = LinkPeer.open(service, "System")
        bad.send(data)
        check(what + " closes that peer", bad.closed_by_server(), True)
        bad.sock.close()
        check(what + ": the other peer is still served", system.request("Topics"), "Demo\tSystem")
    check("the advising peer is still served", demo.request("Counter").isdigit(), True)
    demo.bye()
    system.bye()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--service", default="QuorelPeerTest")
    args = parser.parse_args()

    base = os.environ.get("TEST_TMPDIR") or None
    if base:
        os.makedirs(base, exist_ok=True)
    runtime = tempfile.mkdtemp(prefix="link_peer_", dir=base)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    server = subprocess.Popen([args.server, args.service], stdout=subprocess.PIPE, env=os.environ.copy())
    try:
        line = server.stdout.readline().decode().strip()
        if line != "ready":
            print("FAIL the server did not start: %r" % line)
            return 1
        run_checks(args.service)
        sockets = service_sockets(args.service)
        server.send_signal(signal.SIGTERM)
        check("the server ends on SIGTERM", server.wait(timeout=20), 0)
        check("its socket goes with it", [s for s in sockets if os.path.exists(s)], [])
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
