"""The date benchmark's peer: strftime over the same 10^6 datetimes (2000-01-01 00:00 plus
37 minutes per step) with the same pattern; prints the median seconds of RUNS runs."""
import datetime
import statistics
import sys
import time


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    base = datetime.datetime(2000, 1, 1)
    step = datetime.timedelta(minutes=37)
    dates = [base + step * i for i in range(count)]
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        out = [d.strftime('%Y-%m-%d %H:%M') for d in dates]
        times.append(time.perf_counter() - start)
        del out
    print('python', f'{statistics.median(times):.6f}')


main()
