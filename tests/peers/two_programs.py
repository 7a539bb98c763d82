#!/usr/bin/env python3
"""Two copies of the program linked to each other (python3 two_programs.py --host PATH --document
DOC): A copies a table link, B takes it from the clipboard with Paste Link as a variable's link,
and B's variable gets A's table text when A's run stops. The desktop clipboard of the headless
program is its own: the test carries the "Link" block from A's to B's, as the desktop would.
"""

import os
import shutil
import sys

from link_peer import Host, check, host_arguments, private_setup, verdict


def main():
    args = host_arguments()

    scratch = private_setup("two_programs_")
    hosts = []
    try:
        for name in ("a.qrm", "b.qrm"):
            document = os.path.join(scratch, name)
            shutil.copyfile(args.document, document)
            hosts.append(Host(args.host, document, os.environ.copy()))
        a, b = hosts
        item = a.cmd("item 0 2")
        check("A copies its table link", a.cmd("copy " + item), "ok")
        block = a.cmd("clipboard")
        service, topic, linked, end = bytes.fromhex(block).split(b"\0", 3)
        check("the Link block names A's service", service, b"Quorel")
        check("and A's document", topic.decode(), os.path.realpath(os.path.join(scratch, "a.qrm")))
        check("and the item", (linked.decode(), end), (item, b"\0"))
        check("B is given the block", b.cmd("offer " + block), "ok")
        check("B links a variable", b.cmd("target lifetime"), "ok")
        check("B pastes the link", b.cmd("paste-link"), "ok")
        check("no alert on the way", [e for e in b.events if e.startswith("alert ")], [])
        a.cmd("value 7")
        check("A's run stops", a.cmd("run"), "stopped")
        check("B's variable gets A's table", b.wait_event("equation "), "equation lifetime Time\\tA\\tB\\r0\\t7\\t7")
    finally:
        for h in hosts:
            h.end()
        shutil.rmtree(scratch, ignore_errors=True)
    return verdict()


if __name__ == "__main__":
    sys.exit(main())
