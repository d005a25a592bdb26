"""The game server's header cipher, written from its description: a 16-round Blowfish-structured
cipher whose initial tables are pi's hexadecimal digits, with the server's three differences from the
published cipher (key characters ORed in before the shift, S-box 0 on the lowest byte, the left half
in the block's low 32 bits). `published=True` gives the published cipher for checking the tables."""
from pi_hex import TABLE_WORDS, pi_fraction_words

MASK = 0xFFFFFFFF
_WORDS = pi_fraction_words(TABLE_WORDS)


class HeaderCipher:
    def __init__(self, key, published=False):
        codes = list(key) if isinstance(key, (bytes, bytearray)) else [ord(c) for c in key]
        if not codes:
            raise ValueError("the header cipher needs a non-empty key")
        self.published = published
        self.s = [list(_WORDS[18 + 256 * b: 18 + 256 * (b + 1)]) for b in range(4)]
        self.p = []
        j = 0
        for i in range(18):
            w = 0
            for _ in range(4):
                if published:
                    w = ((w << 8) | (codes[j] & 0xFF)) & MASK
                else:
                    w = ((w | codes[j]) << 8) & MASK
                j = (j + 1) % len(codes)
            self.p.append(_WORDS[i] ^ w)
        left = right = 0
        for i in range(0, 18, 2):
            left, right = self._encipher(left, right)
            self.p[i], self.p[i + 1] = left, right
        for b in range(4):
            for j in range(0, 256, 2):
                left, right = self._encipher(left, right)
                self.s[b][j], self.s[b][j + 1] = left, right

    def f(self, x):
        s = self.s
        a, b, c, d = x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF, x >> 24
        if self.published:
            a, b, c, d = d, c, b, a
        return ((((s[0][a] + s[1][b]) & MASK) ^ s[2][c]) + s[3][d]) & MASK

    def _encipher(self, left, right):
        for i in range(16):
            left ^= self.p[i]
            right ^= self.f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[17], right ^ self.p[16]

    def _decipher(self, left, right):
        for i in range(17, 1, -1):
            left ^= self.p[i]
            right ^= self.f(left)
            left, right = right, left
        left, right = right, left
        return left ^ self.p[0], right ^ self.p[1]

    def _halves(self, block):
        return (block >> 32, block & MASK) if self.published else (block & MASK, block >> 32)

    def _join(self, left, right):
        return (left << 32) | right if self.published else (right << 32) | left

    def encrypt(self, block):
        return self._join(*self._encipher(*self._halves(block)))

    def decrypt(self, block):
        return self._join(*self._decipher(*self._halves(block)))

    # The first 8 bytes of a packet, read big-endian as one block.
    def encrypt_bytes(self, data):
        return self.encrypt(int.from_bytes(data[:8], "big")).to_bytes(8, "big") + bytes(data[8:])

    def decrypt_bytes(self, data):
        return self.decrypt(int.from_bytes(data[:8], "big")).to_bytes(8, "big") + bytes(data[8:])
