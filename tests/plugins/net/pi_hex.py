#!/usr/bin/python3
"""The hexadecimal digits of pi's fraction, from Python's decimal module (Chudnovsky series by binary
splitting): the initial tables of the header cipher are its first 18 + 4 * 256 32-bit words."""
import decimal
import sys

TABLE_WORDS = 18 + 4 * 256


def pi_fraction_words(count):
    hex_digits = 8 * count
    # Decimal digits enough for the hex digits, with a guard.
    precision = int(hex_digits * 1.2042) + 30
    context = decimal.Context(prec=precision)

    def split(a, b):
        if b - a == 1:
            if a == 0:
                p = q = 1
            else:
                p = (6 * a - 5) * (2 * a - 1) * (6 * a - 1)
                q = a * a * a * 10939058860032000
            t = p * (13591409 + 545140134 * a)
            return p, q, -t if a & 1 else t
        m = (a + b) // 2
        p1, q1, t1 = split(a, m)
        p2, q2, t2 = split(m, b)
        return p1 * p2, q1 * q2, q2 * t1 + p1 * t2

    _, q, t = split(0, precision // 14 + 2)
    pi = context.divide(context.multiply(context.multiply(decimal.Decimal(426880), context.sqrt(decimal.Decimal(10005))),
                                         decimal.Decimal(q)), decimal.Decimal(t))
    fraction = context.subtract(pi, decimal.Decimal(3))
    scaled = int(context.multiply(fraction, context.power(decimal.Decimal(16), hex_digits)))
    text = format(scaled, "0%dx" % hex_digits)
    return [int(text[8 * i: 8 * i + 8], 16) for i in range(count)]


def write_csharp(path, namespace, class_name, visibility="public"):
    words = pi_fraction_words(TABLE_WORDS)
    with open(path, "w") as out:
        out.write("// Written by pi_hex.py from Python's decimal module; do not edit.\n")
        out.write("namespace %s\n{\n    %s static class %s\n    {\n" % (namespace, visibility, class_name))
        out.write("        // The first %d 32-bit words of pi's fraction in hexadecimal.\n" % TABLE_WORDS)
        out.write("        public static readonly uint[] Words = {\n")
        for i in range(0, TABLE_WORDS, 6):
            out.write("            " + " ".join("0x%08X," % w for w in words[i:i + 6]) + "\n")
        out.write("        };\n    }\n}\n")


if __name__ == "__main__":
    # pi_hex.py OUT [NAMESPACE CLASS VISIBILITY]
    if len(sys.argv) == 5:
        write_csharp(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        write_csharp(sys.argv[1], "NetTests", "PiOracle")
