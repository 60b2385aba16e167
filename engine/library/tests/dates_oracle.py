"""Python's datetime as the oracle of the calendar: for 100,000 random dates of the years
1 to 9999, the weekday, ordinal day, ISO year and week, the Sunday- and Monday-based week
numbers (strftime %U and %W), day differences between random pairs, and dates moved by
random durations, all computed by one `morvane-dev eval` of a generated file and compared
line by line. Usage: dates_oracle.py MORVANE_DEV [COUNT]"""
import datetime
import os
import random
import subprocess
import sys
import tempfile

PATTERN = ('[weekday repr:monday] [ordinal] [year base:iso_week] [week_number repr:iso] '
           '[week_number repr:sunday] [week_number repr:monday]')
CODE = '''rows.map(r => {
  let d = datetime(year: r.at(0), month: r.at(1), day: r.at(2))
  let e = datetime(year: r.at(7), month: r.at(8), day: r.at(9))
  let t = datetime(year: r.at(0), month: r.at(1), day: r.at(2), hour: r.at(3), minute: r.at(4), second: r.at(5))
  let m = t + duration(seconds: r.at(6))
  (d.display("PATTERN"), str(int((d - e).days())), m.display("[year]-[month]-[day] [hour]:[minute]:[second]"), (d + duration(days: r.at(10))).display()).join(" ")
}).join("\\n")
'''.replace('PATTERN', PATTERN)

LO, HI = datetime.date(1, 1, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()


def moved(start, delta):
    try:
        return start + delta
    except OverflowError:
        return None


def main():
    tool = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(20240301)
    rows, expected = [], []
    while len(rows) < count:
        d = datetime.date.fromordinal(rng.randint(LO, HI))
        e = datetime.date.fromordinal(rng.randint(LO, HI))
        t = datetime.datetime(d.year, d.month, d.day, rng.randrange(24), rng.randrange(60),
                              rng.randrange(60))
        secs = rng.randint(-10**10, 10**10)
        days = rng.randint(-10**5, 10**5)
        m = moved(t, datetime.timedelta(seconds=secs))
        n = moved(d, datetime.timedelta(days=days))
        if m is None or n is None:
            continue
        iso = d.isocalendar()
        rows.append((d.year, d.month, d.day, t.hour, t.minute, t.second, secs, e.year, e.month,
                     e.day, days))
        expected.append(
            f'{d.isoweekday()} {d.timetuple().tm_yday:03} {iso[0]:04} {iso[1]:02} '
            f'{d.strftime("%U")} {d.strftime("%W")} {(d - e).days} '
            f'{m.year:04}-{m.month:02}-{m.day:02} {m.hour:02}:{m.minute:02}:{m.second:02} '
            f'{n.year:04}-{n.month:02}-{n.day:02}')
    fd, path = tempfile.mkstemp(suffix='.code')
    try:
        with os.fdopen(fd, 'w') as f:
            f.write('let rows = (\n')
            for r in rows:
                f.write('(' + ', '.join(map(str, r)) + '),\n')
            f.write(')\n')
            f.write(CODE)
        out = subprocess.run([tool, 'eval', path, '--mode', 'code'], capture_output=True,
                             text=True, check=False)
    finally:
        os.unlink(path)
    text = out.stdout.strip()
    if out.returncode != 0 or not text.startswith('"') or not text.endswith('"'):
        print('morvane-dev failed:', out.returncode, text[:500], out.stderr[:500])
        return 1
    # `str` writes negative numbers with the minus sign U+2212.
    got = text[1:-1].replace('\u2212', '-').split('\\n')
    if len(got) != len(expected):
        print(f'{len(got)} lines, expected {len(expected)}')
        return 1
    bad = [(r, g, x) for r, g, x in zip(rows, got, expected) if g != x]
    for r, g, x in bad[:10]:
        print('row', r, '\n  got     ', g, '\n  expected', x)
    print(f'{len(rows)} dates, {len(bad)} mismatches')
    return 1 if bad else 0


sys.exit(main())
