#!/usr/bin/env python3
"""Problem reports against their peers, same run: the sheet's file list for a 1 MB document
against `quarnel report` of it (best of N each), and the upload of a 20 MB report against
`curl -T` of the same bytes to the same local HTTPS server. Prints one ratio per budget.

Usage: bench/reports/compare.py BUILD [--runs N]
"""
import argparse, os, random, subprocess, sys, tempfile, time, shutil

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def best(runs, args):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    bench = os.path.join(a.build, 'bin', 'quarnel-reports-bench')
    quarnel = os.path.join(a.build, 'bin', 'quarnel')
    tmp = tempfile.mkdtemp(prefix='qnv-reports-bench-')
    try:
        rng = random.Random(7)
        words = ['quokka', 'render', 'table', 'margin', 'Heading', 'value', '42', 'diagram']
        parts = []
        size = 0
        while size < 1_000_000:
            line = '## Section %d\n\n' % size if rng.random() < 0.05 else \
                ' '.join(rng.choice(words) for _ in range(12)) + '.\n\n'
            parts.append(line)
            size += len(line)
        doc = os.path.join(tmp, 'big.md')
        with open(doc, 'w') as f:
            f.write(''.join(parts))
        cli = best(a.runs, [quarnel, 'report', '-o', os.path.join(tmp, 'r.zip'), '--kind', 'user',
                            '--message', 'A rendering problem.', '--document', doc, '--anonymize'])
        out = subprocess.run([bench, 'files', doc, str(a.runs)], check=True, capture_output=True,
                             text=True).stdout
        sheet = float(out.split()[1])
        print('file list %.4f s, quarnel report %.4f s' % (sheet, cli))
        print('files / quarnel report = %.3f' % (sheet / cli))

        ca, key, crt = (os.path.join(tmp, n) for n in ('ca.pem', 'server.key', 'server.pem'))

        def ssl_run(*args):
            subprocess.run(['openssl', *args], check=True, capture_output=True)
        ssl_run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=BenchCA',
                '-keyout', os.path.join(tmp, 'ca.key'), '-out', ca)
        ssl_run('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', key,
                '-out', os.path.join(tmp, 'server.csr'))
        with open(os.path.join(tmp, 'ext.cnf'), 'w') as f:
            f.write('subjectAltName=IP:127.0.0.1\n')
        ssl_run('x509', '-req', '-days', '1', '-in', os.path.join(tmp, 'server.csr'), '-CA', ca,
                '-CAkey', os.path.join(tmp, 'ca.key'), '-CAcreateserial', '-extfile',
                os.path.join(tmp, 'ext.cnf'), '-out', crt)
        bundle = os.path.join(tmp, 'bundle.zip')
        with open(bundle, 'wb') as f:
            f.write(rng.randbytes(20_000_000))
        server = subprocess.Popen([sys.executable, os.path.join(root, 'app/net/tests/https_server.py'), crt, key],
                                  stdout=subprocess.PIPE, text=True)
        try:
            base = 'https://127.0.0.1:' + server.stdout.readline().split()[0]
            peer = best(a.runs, ['curl', '-sS', '--cacert', ca, '-H', 'Content-Type: application/zip',
                                 '-T', bundle, base + '/upload/r1', '-o', '/dev/null'])
            out = subprocess.run([bench, 'upload', base + '/report', ca, bundle, str(a.runs)], check=True,
                                 capture_output=True, text=True).stdout
            upload = float(out.split()[1])
            print('upload %.4f s, curl -T %.4f s' % (upload, peer))
            print('upload / curl -T = %.3f' % (upload / peer))
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
