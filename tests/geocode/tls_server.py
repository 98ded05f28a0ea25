#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the geocoding tests: serves an address answer
with the certificate it is given, writes its port to a file, and counts the
requests that got past the TLS handshake into "<port file's folder>/requests".
It ends after two connection attempts (the start and end point) or 20 s."""
import os
import socket
import ssl
import sys
import time

cert, key, port_file = sys.argv[1:4]
requests_file = os.path.join(os.path.dirname(port_file), "requests")
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
listener.settimeout(1.0)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)

body = '{"documents":[{"address":{"address_name":"TLS answered"}}]}'.encode()
answered = 0
attempts = 0
deadline = time.time() + 20
while attempts < 2 and time.time() < deadline:
    try:
        raw, _ = listener.accept()
    except socket.timeout:
        continue
    attempts += 1
    raw.settimeout(5.0)
    try:
        with context.wrap_socket(raw, server_side=True) as conn:
            conn.recv(65536)
            answered += 1
            with open(requests_file, "w") as f:
                f.write(str(answered))
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                         + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)
    except (ssl.SSLError, OSError):
        raw.close()
