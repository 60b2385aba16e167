# Arguments: a mode word (unused), the output file, the seed and the count.
# Random decimal pairs with their exact sums, differences and products, reduced as our
# decimals are: fractional digits dropped half-even until the coefficient fits 96 bits
# and the scale 28; "-" when even scale 0 does not fit. Zeros are written unsigned.
import random
import sys
from decimal import Decimal, getcontext, ROUND_HALF_EVEN

getcontext().prec = 100
MAX = 2**96 - 1
rng = random.Random(int(sys.argv[3]))

def coefficient():
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randrange(0, 1000)
    if kind == 1:
        return max(0, 2**64 + rng.randrange(-1000, 1000))
    if kind == 2:
        return MAX - rng.randrange(0, 1000)
    return rng.randrange(0, MAX + 1)

def make():
    c, s = coefficient(), rng.randrange(0, 29)
    sign = rng.randrange(2)
    return Decimal((sign, tuple(int(d) for d in str(c)), -s))

def half_even(n, p):
    q, r = divmod(n, p)
    if 2 * r > p or (2 * r == p and q % 2 == 1):
        q += 1
    return q

# The exact value rounded once, at the largest scale whose coefficient fits.
def reduce(x):
    sign, digits, exp = x.as_tuple()
    n = int(''.join(map(str, digits)))
    s0 = -exp
    if s0 < 0:
        n *= 10 ** -s0
        s0 = 0
    s = min(s0, 28)
    # Start near the answer: a fitting coefficient has at most 29 digits.
    s = max(0, min(s, 29 - (len(str(n)) - s0)))
    c = half_even(n, 10 ** (s0 - s))
    while c > MAX and s > 0:
        s -= 1
        c = half_even(n, 10 ** (s0 - s))
    if c > MAX:
        return '-'
    text = str(c).rjust(s + 1, '0')
    if s > 0:
        text = text[:-s] + '.' + text[-s:]
    return ('-' if sign and c != 0 else '') + text

def plain(x):
    sign, digits, exp = x.as_tuple()
    text = ''.join(map(str, digits)).rjust(-exp + 1, '0')
    if exp < 0:
        text = text[:exp] + '.' + text[exp:]
    return ('-' if sign else '') + text

with open(sys.argv[2], 'w') as out:
    for _ in range(int(sys.argv[4])):
        a, b = make(), make()
        out.write('%s %s %s %s %s\n' % (plain(a), plain(b), reduce(a + b), reduce(a - b), reduce(a * b)))
