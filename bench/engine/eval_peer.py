"""The evaluator benchmark's peer: the same four scripts in CPython, each compiled once
and run RUNS times; prints the version, then one line per script: name and the median
seconds."""
import statistics
import sys
import time

SCRIPTS = {
    'loop': 's = 0\nfor i in range(1000000):\n    s += i\n',
    'push': 'a = []\nfor i in range(1000000):\n    a.append(i)\n',
    'dict': 'd = {}\nfor i in range(100000):\n    d[str(i)] = i\n',
    'join': 'parts = list(map(str, range(100000)))\nout = ",".join(parts)\n',
}


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    print('python', sys.version.split()[0])
    for name, text in SCRIPTS.items():
        code = compile(text, name, 'exec')
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            exec(code, {})
            times.append(time.perf_counter() - start)
        print(name, f'{statistics.median(times):.6f}')
    sys.stdout.flush()


main()
