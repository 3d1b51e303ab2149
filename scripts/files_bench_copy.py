#!/usr/bin/env python3
"""The plain TCP copy files_bench.sh measures kelvo-peer against: the
sender hands the file to the socket with sendfile, the receiver reads 1 MB
at a time and writes it to a file, and prints the seconds from the
connection to the end of the stream (after its own CPU seconds).

  files_bench_copy.py receive ADDRESS PORT PATH
  files_bench_copy.py send ADDRESS PORT PATH
"""
import os, resource, socket, sys, time
role, address, port, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
if role == "receive":
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(1)
    print("listening", flush=True)
    connection, _ = server.accept()
    start = time.monotonic()
    buffer = bytearray(1024 * 1024)
    view = memoryview(buffer)
    with open(path, "wb") as out:
        while True:
            n = connection.recv_into(buffer)
            if n == 0:
                break
            out.write(view[:n])
    used = resource.getrusage(resource.RUSAGE_SELF)
    print("cpu user %.2f s, system %.2f s" % (used.ru_utime, used.ru_stime), flush=True)
    print("%.6f" % (time.monotonic() - start), flush=True)
else:
    connection = socket.create_connection((address, port))
    with open(path, "rb") as source:
        connection.sendfile(source)
    connection.close()
