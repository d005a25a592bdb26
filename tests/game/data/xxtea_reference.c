/* The corrected block TEA (XXTEA) as Wheeler and Needham published it, the oracle of the game's
 * text cipher: reads words in hex from the arguments, "e" or "d", a 4-word key and the data words
 * (little-endian 32-bit words, as the game packs its bytes), and prints the result words in hex.
 *   xxtea_reference e|d K0 K1 K2 K3 W0 W1 ... */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define DELTA 0x9e3779b9
#define MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))

static void btea(uint32_t* v, int n, uint32_t const key[4])
{
    uint32_t y, z, sum;
    unsigned p, rounds, e;
    if (n > 1)
    {
        rounds = 6 + 52 / n;
        sum = 0;
        z = v[n - 1];
        do
        {
            sum += DELTA;
            e = (sum >> 2) & 3;
            for (p = 0; p < (unsigned)n - 1; p++)
            {
                y = v[p + 1];
                z = v[p] += MX;
            }
            y = v[0];
            z = v[n - 1] += MX;
        } while (--rounds);
    }
    else if (n < -1)
    {
        n = -n;
        rounds = 6 + 52 / n;
        sum = rounds * DELTA;
        y = v[0];
        do
        {
            e = (sum >> 2) & 3;
            for (p = n - 1; p > 0; p--)
            {
                z = v[p - 1];
                y = v[p] -= MX;
            }
            z = v[n - 1];
            y = v[0] -= MX;
            sum -= DELTA;
        } while (--rounds);
    }
}

int main(int argc, char** argv)
{
    if (argc < 7 || (argv[1][0] != 'e' && argv[1][0] != 'd'))
    {
        fprintf(stderr, "usage: %s e|d K0 K1 K2 K3 W0 W1 ...\n", argv[0]);
        return 2;
    }
    uint32_t key[4];
    for (int i = 0; i < 4; ++i)
        key[i] = (uint32_t)strtoul(argv[2 + i], NULL, 16);
    int n = argc - 6;
    uint32_t* v = malloc(sizeof(uint32_t) * (size_t)n);
    for (int i = 0; i < n; ++i)
        v[i] = (uint32_t)strtoul(argv[6 + i], NULL, 16);
    btea(v, argv[1][0] == 'e' ? n : -n, key);
    for (int i = 0; i < n; ++i)
        printf("%08x%c", v[i], i + 1 < n ? ' ' : '\n');
    free(v);
    return 0;
}
