"""The regex benchmark's peer: Python's re over the same text file, with the same patterns;
prints the median seconds of RUNS runs of each of the four searches."""
import re
import statistics
import sys
import time


def timed(runs, f):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    with open(path, encoding='utf-8') as f:
        text = f.read()
    word, digits = re.compile(r'\w+'), re.compile(r'[0-9]+')
    print('matches-word', timed(runs, lambda: [m.span() for m in word.finditer(text)]))
    print('matches-class', timed(runs, lambda: [m.span() for m in digits.finditer(text)]))
    print('replace-word', timed(runs, lambda: word.sub('#', text)))
    print('replace-class', timed(runs, lambda: digits.sub('#', text)))


main()
