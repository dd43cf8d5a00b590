#!/usr/bin/env python3
"""A card in a virtual reader of pcscd's vpcd driver: it connects to the reader's port, answers the
reader's power and reset messages and its request for the ATR, and refuses every command APDU
("instruction not supported"). Enough for programs that read a card's ATR.

Usage: virtual-card.py PORT ATR_HEX
"""
import socket
import struct
import sys
import time

POWER_OFF, POWER_ON, RESET, GET_ATR = 0, 1, 2, 4
NOT_SUPPORTED = bytes.fromhex("6D00")


def receive(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def send(connection, message):
    connection.sendall(struct.pack("!H", len(message)) + message)


def main():
    port = int(sys.argv[1])
    atr = bytes.fromhex(sys.argv[2].replace(":", ""))
    # The reader listens once pcscd has loaded its driver.
    for _ in range(100):
        try:
            connection = socket.create_connection(("127.0.0.1", port))
            break
        except OSError:
            time.sleep(0.1)
    else:
        sys.exit("virtual-card: no reader on port %d" % port)
    try:
        while True:
            size = struct.unpack("!H", receive(connection, 2))[0]
            message = receive(connection, size)
            if size == 1:
                if message[0] == GET_ATR:
                    send(connection, atr)
            elif size > 1:
                send(connection, NOT_SUPPORTED)
    except (EOFError, OSError):
        pass  # the reader went away with pcscd


if __name__ == "__main__":
    main()
