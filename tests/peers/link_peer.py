#!/usr/bin/env python3
"""A link peer written from docs/links.md ("Links to other programs"), and the test that runs it.

As a library: LinkPeer.open(service, topic) finds the service's socket in the links folder and
opens a conversation; request, advise_start, next_advise, advise_stop, poke, execute and bye speak
the protocol. Host drives the program headless (tools/link_host) through its command lines.

As a test (python3 link_peer.py --host PATH --document DOC): starts the program headless on a
copy of the document with a private XDG_RUNTIME_DIR, then checks its System topic, refused pokes
and executes, a table link answered and pushed when a run pauses and stops (between the answers
to other requests), that malformed and oversized frames close only the connection that sent them,
and that the program's socket goes when it ends.
"""

import argparse
import os
import queue
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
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


class Host:
    """The program headless: one command a line in, one answer a line out; what it tells the user
    ("alert ...") and the equations its links set ("equation NAME TEXT") are kept in events."""

    def __init__(self, path, document, env):
        self.proc = subprocess.Popen([path, document], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.events = []
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ready = self._next(30)
        if not ready or not ready.startswith("ready "):
            raise RuntimeError("the program did not start: %r" % ready)
        self.pid = int(ready.split()[1])

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8").rstrip("\n"))
        self.lines.put(None)

    def _next(self, timeout):
        """The next answer line; events met on the way are kept."""
        deadline = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.time()))
            except queue.Empty:
                return None
            if line is None or not (line.startswith("alert ") or line.startswith("equation ")):
                return line
            self.events.append(line)

    def cmd(self, line, timeout=30):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        return self._next(timeout)

    def wait_event(self, prefix, timeout=10):
        """The first event that begins with prefix, waiting for it; None when none came."""
        deadline = time.time() + timeout
        while True:
            for e in self.events:
                if e.startswith(prefix):
                    self.events.remove(e)
                    return e
            left = deadline - time.time()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=min(left, 0.1))
            except queue.Empty:
                continue
            if line is None:
                return None
            self.events.append(line)

    def end(self):
        if self.proc.poll() is None:
            try:
                self.cmd("quit", timeout=20)
                self.proc.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


def private_setup(prefix):
    """A scratch folder (under TEST_TMPDIR when set) that is also the links folder's parent."""
    base = os.environ.get("TEST_TMPDIR") or None
    if base:
        os.makedirs(base, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=prefix, dir=base)
    os.environ["XDG_RUNTIME_DIR"] = scratch
    os.environ["QUOREL_HEADLESS"] = "1"
    return scratch


# --- The test ---

failures = []


def check(what, got, want):
    if got == want:
        print("ok   " + what)
    else:
        print("FAIL %s: got %r, want %r" % (what, got, want))
        failures.append(what)


def verdict():
    """Says how the checks went; answers the exit status."""
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


def host_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="the link host program")
    parser.add_argument("--document", required=True, help="a model document it opens (copied first)")
    return parser.parse_args()


SYSTEM_ITEMS = "Formats\tTopicItemList\tSysItems\tTopics"


def check_system(service):
    system = LinkPeer.open(service, "System")
    check("CONNECT System is accepted", system is not None, True)
    if system is None:
        return None
    check("Topics before any table link", system.request("Topics"), "System")
    check("SysItems", system.request("SysItems"), SYSTEM_ITEMS)
    check("TopicItemList, named in any case", system.request("topicitemlist"), SYSTEM_ITEMS)
    check("Formats", system.request("Formats"), "TEXT")
    check("an unknown item is refused", system.request("Nothing"), None)
    check("an unknown topic is refused", LinkPeer.open(service, "Nope"), None)
    check("POKE is refused", system.poke("Topics", "x"), False)
    check("EXECUTE is refused", system.execute('[OPEN("x")]'), False)
    check("System items may not be advised", system.advise_start("Topics"), False)
    system.send(frame(b"Z", b"unknown"))
    check("an unknown type gets NACK", system.answer()[0], NACK)
    return system


def check_table_link(host, service, document, system):
    item = host.cmd("item 0 2")
    check("the table's link item", item, "Stocks:0:2")
    check("the table link is copied", host.cmd("copy " + item), "ok")
    topic = os.path.realpath(document)
    check("Topics after a table link", system.request("Topics"), topic + "\tSystem")
    table = LinkPeer.open(service, topic)
    check("CONNECT to the document's topic", table is not None, True)
    if table is None:
        return
    check("the table link answers its columns", table.request(item), "Time\tA\tB\n0\t1\t1")
    check("an item never copied is refused", table.request("Stocks:0:1"), None)
    check("the table link may be advised", table.advise_start(item), True)
    host.cmd("value 5")
    check("the run pauses", host.cmd("pause"), "paused")
    # The push comes between this request's answer and the ones before: it is taken first.
    check("a request while a push waits", table.request("Stocks:0:2"), "Time\tA\tB\n0\t5\t5")
    check("pushed at the pause", table.next_advise(), ("Stocks:0:2", "Time\tA\tB\n0\t5\t5"))
    host.cmd("value 9")
    check("the run stops", host.cmd("stop"), "stopped")
    check("pushed at the stop", table.next_advise(), ("Stocks:0:2", "Time\tA\tB\n0\t9\t9"))
    check("ADVSTOP", table.advise_stop(item), True)
    table.pushed.clear()
    host.cmd("pause")
    host.cmd("stop")
    table.sock.settimeout(0.3)
    try:
        table.read_frame()
        quiet = False
    except socket.timeout:
        quiet = True
    table.sock.settimeout(5.0)
    check("nothing pushed after ADVSTOP's ACK", quiet, True)
    table.bye()


def check_bad_frames(service, system):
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
        check(what + ": the other peer is still served", system.request("SysItems"), SYSTEM_ITEMS)


def main():
    args = host_arguments()

    scratch = private_setup("link_peer_")
    document = os.path.join(scratch, "model.qrm")
    shutil.copyfile(args.document, document)
    host = None
    try:
        host = Host(args.host, document, os.environ.copy())
        system = check_system("Quorel")
        if system is not None:
            check_table_link(host, "Quorel", document, system)
            check_bad_frames("Quorel", system)
            system.bye()
        sockets = service_sockets("Quorel")
        check("the program serves one socket", len(sockets), 1)
        host.proc.send_signal(signal.SIGTERM)
        check("the program ends on SIGTERM", host.proc.wait(timeout=30), 0)
        check("its socket goes with it", [s for s in sockets if os.path.exists(s)], [])
    finally:
        if host:
            host.end()
        shutil.rmtree(scratch, ignore_errors=True)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
