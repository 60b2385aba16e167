#!/usr/bin/env python3
"""Remote copies against bare peers, same run, local HTTPS server; prints one ratio per
budget: a 2,000-file copy made against a libcurl loop fetching and writing the same files 6
at a time, its refresh with 10 changed files against its listing and those 10 GETs, and the
copy holding each of 10,000 paths against their realpath.

Usage: bench/mirrors/compare.py BUILD [--runs N]
"""
import argparse, hashlib, json, os, re, shutil, ssl, subprocess, sys, tempfile, urllib.parse, urllib.request

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILES, CHANGED = 2000, 10


def path_of(i):
    return 'docs/s%d/p%d.md' % (i // 100, i)


def text_of(i, commit):
    # About 2 KB a file, as a documentation page.
    edition = 'second' if commit == 'c2' and i < CHANGED else 'first'
    return ('# Page %d\n\nThe %s edition.\n\n' % (i, edition)) + ('Some words of the page. ' * 80) + '\n'


def blob(text):
    data = text.encode()
    return hashlib.sha1(b'blob %d\0' % len(data) + data).hexdigest()


def fixtures_at(commit):
    base = '/api/v4/projects/g%2Fp'
    out = {base: {'status': 200, 'body': '{"default_branch":"main"}'},
           base + '/repository/commits/main': {'status': 200, 'body': json.dumps({'id': commit})}}
    for page in range(1, FILES // 100 + 1):
        items = [{'id': blob(text_of(i, commit)), 'name': 'p%d.md' % i, 'type': 'blob', 'path': path_of(i),
                  'mode': '100644'} for i in range((page - 1) * 100, page * 100)]
        headers = [['x-next-page', str(page + 1)]] if page < FILES // 100 else []
        out[base + '/repository/tree?recursive=true&ref=%s&per_page=100&page=%d' % (commit, page)] = {
            'status': 200, 'headers': headers, 'body': json.dumps(items)}
    for i in range(FILES):
        raw = base + '/repository/files/%s/raw?ref=%s' % (urllib.parse.quote(path_of(i), safe=''), commit)
        out[raw] = {'status': 200, 'body': text_of(i, commit)}
    if commit == 'c2':
        out[base + '/repository/merge_base?refs%5B%5D=c1&refs%5B%5D=c2'] = {'status': 200, 'body': '{"id":"c1"}'}
        out[base + '/repository/compare?from=c1&to=c2&straight=false'] = {'status': 200, 'body': json.dumps({
            'commits': [{'id': 'c2', 'author_name': 'Ann'}],
            'diffs': [{'old_path': path_of(i), 'new_path': path_of(i), 'new_file': False, 'renamed_file': False,
                       'deleted_file': False} for i in range(CHANGED)]})}
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    program = os.path.join(a.build, 'bin', 'quarnel-mirrors-bench')
    tmp = tempfile.mkdtemp(prefix='qnv-mirrors-bench-')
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

            def post(fixtures):
                urllib.request.urlopen(urllib.request.Request('https://%s/fixtures' % host,
                                                              data=json.dumps(fixtures).encode()), context=context)

            def report(name, out, peer):
                got = dict(re.findall(r'(\w+) ([0-9.]+)', out))
                kind = next(k[:-3] for k in got if k.endswith('_ms') and k != 'peer_ms')
                ours, theirs = float(got[kind + '_ms']), float(got['peer_ms'])
                print(f'{name}: ours {ours:.1f} ms, {peer} {theirs:.1f} ms ({int(got["items"])} items)')
                print(f'{kind} / {peer.split()[0]} = {ours / theirs:.3f}')

            post({**fixtures_at('c1'), **{k: v for k, v in fixtures_at('c2').items() if 'ref=c2' in k}})
            out = subprocess.run([program, 'create', host, ca, str(a.runs)], capture_output=True, text=True,
                                 check=True).stdout
            report('A 2,000-file copy made', out, 'libcurl loop of 6')
            run = subprocess.Popen([program, 'refresh', host, ca, str(a.runs)], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
            if run.stdout.readline().strip() != 'ready':
                raise SystemExit('refresh: the copy was not made')
            post(fixtures_at('c2'))
            out, _ = run.communicate('go\n')
            if run.returncode != 0:
                raise SystemExit('refresh failed')
            report('Its refresh with 10 changed files', out, 'listing loop and GETs')
            out = subprocess.run([program, 'find', str(a.runs)], capture_output=True, text=True, check=True).stdout
            report('The copy of 10,000 paths', out, 'realpath of each')
        finally:
            server.terminate()
            server.wait()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
