# Oracles for the number tests, one mode per run, reading and writing files named on
# the command line. Python's int(), float(), int.to_bytes and struct are exact
# references; mpmath at 200 bits rounds the elementary functions correctly.
import math
import random
import struct
import sys

mode, out_path, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(seed)
DIGITS = '0123456789abcdefghijklmnopqrstuvwxyz'
out = open(out_path, 'w')

def text_for(base):
    n = rng.randrange(1, 70)
    t = ''.join(rng.choice(DIGITS[:base]) for _ in range(n))
    t = ''.join(c.upper() if rng.randrange(2) else c for c in t)
    sign = rng.choice(['', '', '-', '+', '-+'])
    return sign + t

if mode == 'int':
    # Random texts of every base: the value, "big" outside 64 bits; texts Python reads
    # but we refuse (underscores, spaces, prefixes) are written with "refused".
    for base in range(2, 37):
        for _ in range(60):
            t = text_for(base)
            v = int(t.replace('-+', '-'), base)
            out.write('%d %s %s\n' % (base, t, v if -2**63 <= v < 2**63 else 'big'))
        # Python reads these in this base; we read none of them.
        for t in ['1_0', ' 1', '1 ', {16: '0x10', 2: '0b1', 8: '0o7'}.get(base, '1_1')]:
            try:
                int(t, base)
                out.write('%d %s refused\n' % (base, t.replace(' ', '~')))
            except ValueError:
                pass
elif mode == 'float':
    for _ in range(3000):
        mant = ''.join(rng.choice('0123456789') for _ in range(rng.randrange(1, 25)))
        p = rng.randrange(len(mant) + 1)
        t = mant[:p] + '.' + mant[p:] if rng.randrange(2) else mant
        if rng.randrange(2):
            t += rng.choice('eE') + rng.choice(['', '+', '-']) + str(rng.randrange(0, 400))
        t = rng.choice(['', '-', '+']) + t
        out.write('%s %s\n' % (t, float(t).hex()))
    for t in ['1_000', ' 1', '0x10', 'infinity ', '1e', '.e1']:
        try:
            float(t)
            out.write('%s refused\n' % t.replace(' ', '~'))
        except ValueError:
            pass
elif mode == 'bytes':
    for _ in range(400):
        v = rng.choice([rng.randrange(-2**63, 2**63), rng.randrange(-300, 300), -2**63, 2**63 - 1])
        size = rng.randrange(0, 13)
        for order in ('little', 'big'):
            pattern = v & (2**64 - 1)
            if size <= 8:
                b = (pattern & (2**(8 * size) - 1)).to_bytes(size, order)
            else:
                b = pattern.to_bytes(size, order)
            out.write('%d %d %s %s\n' % (v, size, order, b.hex() or '-'))
            # Reading back every prefix length up to 8, both ways of signedness.
            n = min(size, 8)
            raw = b[:n] if order == 'little' else b[-n:] if n else b''
            for signed in (True, False):
                r = int.from_bytes(raw, order, signed=signed) if n else 0
                if r >= 2**63:
                    r -= 2**64
                out.write('from %s %s %d %d\n' % (raw.hex() or '-', order, int(signed), r))
    for _ in range(200):
        x = struct.unpack('<d', struct.pack('<Q', rng.randrange(2**64)))[0]
        if x != x:
            continue
        out.write('float %s %s %s\n' % (x.hex(), struct.pack('<d', x).hex(), struct.pack('>f', x).hex()
                  if abs(x) < 3.4e38 else '-'))
elif mode == 'elementary':
    import mpmath
    mpmath.mp.prec = 200
    def u(lo, hi):
        return rng.uniform(lo, hi)
    def mag(lo, hi):
        return math.copysign(10 ** rng.uniform(lo, hi), rng.choice([-1, 1]))
    funcs = {
        'exp': (lambda: u(-700, 700), mpmath.exp),
        'sqrt': (lambda: 10 ** u(-300, 300), mpmath.sqrt),
        'sin': (lambda: u(-100, 100), mpmath.sin),
        'cos': (lambda: u(-100, 100), mpmath.cos),
        'tan': (lambda: u(-1.5, 1.5), mpmath.tan),
        'asin': (lambda: u(-1, 1), mpmath.asin),
        'acos': (lambda: u(-1, 1), mpmath.acos),
        'atan': (lambda: mag(-5, 5), mpmath.atan),
        'sinh': (lambda: u(-700, 700), mpmath.sinh),
        'cosh': (lambda: u(-700, 700), mpmath.cosh),
        'tanh': (lambda: u(-20, 20), mpmath.tanh),
        'asinh': (lambda: mag(-5, 5), mpmath.asinh),
        'acosh': (lambda: 1 + 10 ** u(-5, 5), mpmath.acosh),
        'atanh': (lambda: u(-0.999, 0.999), mpmath.atanh),
        'ln': (lambda: 10 ** u(-300, 300), mpmath.ln),
        'log10': (lambda: 10 ** u(-300, 300), mpmath.log10),
        'log2': (lambda: 10 ** u(-300, 300), lambda x: mpmath.log(x, 2)),
        'erf': (lambda: u(-6, 6), mpmath.erf),
    }
    for name, (gen, f) in funcs.items():
        for _ in range(300):
            x = gen()
            y = float(f(mpmath.mpf(x)))
            out.write('%s %s %s\n' % (name, x.hex(), y.hex()))
    for _ in range(300):
        b, e = 10 ** u(-3, 3), u(-50, 50)
        out.write('pow %s %s %s\n' % (b.hex(), e.hex(), float(mpmath.power(mpmath.mpf(b), mpmath.mpf(e))).hex()))
        x, y = mag(-3, 3), mag(-3, 3)
        out.write('atan2 %s %s %s\n' % (x.hex(), y.hex(), float(mpmath.atan2(mpmath.mpf(y), mpmath.mpf(x))).hex()))
out.close()
