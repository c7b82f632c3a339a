#!/usr/bin/python3
"""A relay between news clients and a news server on 127.0.0.1 that notes when each
connection's client sent its first bytes (its first NNTP command), so a benchmark can tell
how long a program took from its start to its first command. Bytes are moved with splice(2)
through a pipe, without copies into this process, so the relay costs the clients little.
Appends "TIME_OF_FIRST_COMMAND" lines (seconds since the epoch) to LOG.
Usage: nntp_relay.py SERVER_PORT PORT_FILE LOG"""
import fcntl
import os
import socket
import sys
import threading
import time

server_port, port_file, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]
F_SETPIPE_SZ = 1031
CHUNK = 1 << 20
log_lock = threading.Lock()


def note_first_command():
    stamp = time.time()
    with log_lock, open(log, "a") as f:
        f.write("%.6f\n" % stamp)


def pump(src, dst, on_first):
    r, w = os.pipe()
    try:
        try:
            fcntl.fcntl(w, F_SETPIPE_SZ, CHUNK)
        except OSError:
            pass
        while True:
            n = os.splice(src.fileno(), w, CHUNK)
            if n == 0:
                break
            if on_first:
                on_first()
                on_first = None
            while n > 0:
                n -= os.splice(r, dst.fileno(), n)
    except OSError:
        pass
    finally:
        os.close(r)
        os.close(w)
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(client):
    try:
        server = socket.create_connection(("127.0.0.1", server_port))
    except OSError:
        client.close()
        return
    for s in (client, server):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    down = threading.Thread(target=pump, args=(server, client, None), daemon=True)
    down.start()
    pump(client, server, note_first_command)
    down.join()
    client.close()
    server.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
with open(port_file + ".tmp", "w") as f:
    f.write("%d\n" % listener.getsockname()[1])
os.rename(port_file + ".tmp", port_file)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
