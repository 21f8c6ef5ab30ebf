#!/usr/bin/env python3
"""Independent PC1 128-bit reference (register-by-register, as the published
reference program does it) used to compute the known-answer vectors in
tst_credentialcipher.cpp. Run it to print the vectors again."""

M = 0xFFFF


class PC1:
    def __init__(self, key):
        self.cle = list(key.ljust(16, b"\0")[:16])
        self.x1a0 = [0] * 8
        self.x1a2 = 0
        self.si = 0
        self.i = 0

    def code(self):
        dx = (self.x1a2 + self.i) & M
        ax = self.x1a0[self.i]
        cx = 0x015A
        bx = 0x4E35
        ax, self.si = self.si, ax
        ax, dx = dx, ax
        if ax:
            ax = (ax * bx) & M
        ax, cx = cx, ax
        if ax:
            ax = (ax * self.si) & M
            cx = (ax + cx) & M
        ax, self.si = self.si, ax
        ax = (ax * bx) & M
        dx = (cx + dx) & M
        ax = (ax + 1) & M
        self.x1a2 = dx
        self.x1a0[self.i] = ax
        res = ax ^ dx
        self.i += 1
        return res

    def assemble(self):
        c = self.cle
        self.x1a0[0] = (c[0] * 256 + c[1]) & M
        inter = self.code()
        for j in range(1, 8):
            self.x1a0[j] = self.x1a0[j - 1] ^ ((c[2 * j] * 256 + c[2 * j + 1]) & M)
            inter ^= self.code()
        self.i = 0
        return inter

    def encrypt(self, data):
        out = []
        for c in data:
            inter = self.assemble()
            cfc, cfd = inter >> 8, inter & 255
            self.cle = [k ^ c for k in self.cle]
            c ^= cfc ^ cfd
            out.append(chr(0x61 + (c >> 4)) + chr(0x61 + (c & 15)))
        return "".join(out)


if __name__ == "__main__":
    keys = [b"qpvnrgwhaezcmyx", b"lbjxhwqvecunpgz"]
    plains = [
        b"a",
        b"abcdefghijklmno",
        bytes((i * 37) % 255 + 1 for i in range(128)),
        "홍길동똠".encode("cp949"),
    ]
    for key in keys:
        for plain in plains:
            print(key.decode(), plain.hex(), PC1(key).encrypt(plain))
