"""The data benchmark's peer: CPython's json.load, PyYAML's CSafeLoader, csv.reader and
ElementTree.parse over the files the benchmark wrote; prints the median seconds of RUNS
runs of each, one line per format (none for a module that is missing)."""
import csv
import json
import statistics
import sys
import time
import xml.etree.ElementTree as ET


def timed(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    runs = int(sys.argv[1])
    folder = sys.argv[2]

    def load_json():
        with open(f"{folder}/data.json", "rb") as f:
            json.load(f)

    def load_csv():
        with open(f"{folder}/data.csv", newline="", encoding="utf-8") as f:
            list(csv.reader(f))

    print("json", f"{timed(runs, load_json):.6f}")
    print("csv", f"{timed(runs, load_csv):.6f}")
    print("xml", f"{timed(runs, lambda: ET.parse(f'{folder}/data.xml')):.6f}")
    try:
        import yaml
        loader = yaml.CSafeLoader

        def load_yaml():
            with open(f"{folder}/data.yaml", "rb") as f:
                yaml.load(f, Loader=loader)

        print("yaml", f"{timed(runs, load_yaml):.6f}")
    except (ImportError, AttributeError):
        pass


main()
