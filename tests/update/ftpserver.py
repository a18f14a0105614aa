"""FTP server for the update tests, on a free loopback port.

    /usr/bin/python3 ftpserver.py ROOT USER PASSWORD [BYTES_PER_SECOND]
                                  [--no-size] [--stall-after BYTES]

Prints "PORT <n>" once it listens and "RETR <path>" for every download
asked for; stops when its standard input closes (the test went away).
--no-size makes a server that tells no file sizes (no SIZE command);
--stall-after sends that many bytes of every download and then nothing more,
keeping the connection open.
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    auth_failed_timeout = 0.05  # the default 3 s would slow every refused login

    def ftp_RETR(self, file):
        print("RETR " + self.fs.fs2ftp(file), flush=True)
        return super().ftp_RETR(file)


class StallingDTPHandler(DTPHandler):
    stall_after = 0

    def writable(self):
        # Stops sending part-way, as a server that hangs would.
        if not self.receive and self.tot_bytes_sent >= self.stall_after:
            return False
        return super().writable()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("rate", nargs="?", type=int, default=0)
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--stall-after", type=int, default=-1)
    args = parser.parse_args()

    if args.rate > 0:
        # A slow line, so that a test can act while a download runs.
        ThrottledDTPHandler.write_limit = args.rate
        Handler.dtp_handler = ThrottledDTPHandler
    if args.stall_after >= 0:
        StallingDTPHandler.stall_after = args.stall_after
        Handler.dtp_handler = StallingDTPHandler
    if args.no_size:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "SIZE"}
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
