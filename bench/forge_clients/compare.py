#!/usr/bin/env python3
"""The forge clients' listings against a bare libcurl loop of the same GETs on one
connection, same run, local server; prints one ratio per budget.

Usage: bench/forge_clients/compare.py BUILD [--runs N]
"""
import argparse, json, os, re, shutil, ssl, subprocess, sys, tempfile, urllib.request

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    tmp = tempfile.mkdtemp(prefix='qnv-forge-clients-bench-')
    try:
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
        server = subprocess.Popen([sys.executable, os.path.join(root, 'app/net/tests/https_server.py'), crt, key],
                                  stdout=subprocess.PIPE, text=True)
        try:
            host = '127.0.0.1:' + server.stdout.readline().split()[0]
            context = ssl.create_default_context(cafile=ca)

            def answer(body, headers=()):
                return {'status': 200, 'headers': [list(h) for h in headers], 'body': json.dumps(body)}

            def blob(path, n):
                return {'path': path, 'mode': '100644', 'type': 'blob', 'sha': '%040x' % n, 'size': n,
                        'url': 'https://api.github.com/repos/o/r/git/blobs/%040x' % n}

            # A root of 250 folders of 40 files each: the walk stops after 200 requests.
            fixtures = {'/repos/o/r/git/trees/c1?recursive=1': answer({'tree': [], 'truncated': True}),
                        '/repos/o/r/git/trees/c1': answer({'tree': [
                            {'path': 's%d' % i, 'mode': '040000', 'type': 'tree', 'sha': 'w%d' % i}
                            for i in range(250)]})}
            for i in range(250):
                fixtures['/repos/o/r/git/trees/w%d' % i] = answer(
                    {'sha': 'w%d' % i, 'tree': [blob('page-%d.md' % j, i * 100 + j) for j in range(40)]})
            base = '/api/v4/projects/g%2Fp/repository/tree?recursive=true&ref=main&per_page=100&page='
            for page in range(1, 101):
                items = [{'id': '%040x' % (page * 100 + j), 'name': 'p%d.md' % j, 'type': 'blob',
                          'path': 'docs/section-%d/p%d.md' % (page, j), 'mode': '100644'} for j in range(100)]
                fixtures[base + str(page)] = answer(items, [('x-next-page', str(page + 1))])
            urllib.request.urlopen(urllib.request.Request('https://%s/fixtures' % host,
                                                          data=json.dumps(fixtures).encode()), context=context)
            for kind, name in (('walk', 'GitHub walk of 200 requests'), ('tree', 'GitLab tree of 100 pages')):
                out = subprocess.run([os.path.join(a.build, 'bin', 'quarnel-forge-clients-bench'), kind, host, ca,
                                      str(a.runs)], capture_output=True, text=True, check=True).stdout
                got = dict(re.findall(r'(\w+) ([0-9.]+)', out))
                ours, curl = float(got[kind + '_ms']), float(got['curl_ms'])
                print(f'{name}: client {ours:.1f} ms, libcurl loop {curl:.1f} ms '
                      f'({got["requests"]} GETs, {int(got["answer_bytes"])} answer bytes, '
                      f'{int(got["listing_bytes"])} listing bytes)')
                print(f'{kind} / libcurl = {ours / curl:.3f}')
                print(f'{kind} listing / answers = {int(got["listing_bytes"]) / int(got["answer_bytes"]):.3f}')
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
