"""A name server that answers every query at once with "no such name".

Scanners look up the name of every host they find; in a test network without a name
server each lookup waits for a time-out. Usage: nxdomain_dns.py ADDRESS [PORT]
"""
import socket
import sys
import time

SO_RCVBUFFORCE = 33  # Linux's; root may go beyond net.core.rmem_max with it


def answer(query):
    if len(query) < 12:
        return None
    # Same id and question; QR set, opcode and RD kept, RA set, RCODE 3 (NXDOMAIN); no records.
    flags = ((query[2] | 0x80) & 0xF9, 0x80 | 0x03)
    qdcount = query[4:6]
    # Question section: up to the end of the first QNAME plus QTYPE and QCLASS.
    pos = 12
    while pos < len(query) and query[pos] != 0:
        pos += query[pos] + 1
    question = query[12:pos + 5] if qdcount != b"\x00\x00" else b""
    return query[:2] + bytes(flags) + (qdcount if question else b"\x00\x00") + b"\x00" * 6 + question


def main():
    address = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 53
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # A scan of a thousand hosts asks for all their names at once: a queue that held only a few
    # hundred would drop the rest, and each dropped query waits out the resolver's time-out.
    try:
        s.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
    except OSError:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    answered = 0
    s.bind((address, port))
    print("ready", flush=True)
    while True:
        data, peer = s.recvfrom(4096)
        reply = answer(data)
        if reply:
            s.sendto(reply, peer)
            answered += 1
            # Answers a little slower than a burst, as a server across a link would: thousands
            # at once overflow the asking socket's default queue, and a scanner then waits 4 s
            # for the few that were dropped.
            if answered % 32 == 0:
                time.sleep(0.001)


if __name__ == "__main__":
    main()
