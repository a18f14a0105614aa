"""FTP server for the update tests, on a free loopback port.

    /usr/bin/python3 ftpserver.py ROOT USER PASSWORD [BYTES_PER_SECOND]

Prints "PORT <n>" once it listens and "RETR <path>" for every download
asked for; stops when its standard input closes (the test went away).
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    auth_failed_timeout = 0.05  # the default 3 s would slow every refused login

    def ftp_RETR(self, file):
        print("RETR " + self.fs.fs2ftp(file), flush=True)
        return super().ftp_RETR(file)


def main():
    root, user, password = sys.argv[1:4]
    if len(sys.argv) > 4 and int(sys.argv[4]) > 0:
        # A slow line, so that a test can act while a download runs.
        ThrottledDTPHandler.write_limit = int(sys.argv[4])
        Handler.dtp_handler = ThrottledDTPHandler
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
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
