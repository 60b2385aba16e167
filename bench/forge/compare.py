#!/usr/bin/env python3
"""The forge layer against its peers in one run; prints one ratio per budget.

Usage: bench/forge/compare.py BUILD [--runs N]
"""
import argparse, json, os, random, re, shutil, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def bench(build, *args):
    out = subprocess.run([os.path.join(build, 'bin', 'quarnel-forge-bench'), *args],
                         capture_output=True, text=True, check=True).stdout
    return {k: float(v) for k, v in re.findall(r'(\w+_ms) ([0-9.]+)', out)}


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build')
    p.add_argument('--runs', type=int, default=5)
    a = p.parse_args()
    tmp = tempfile.mkdtemp(prefix='qnv-forge-bench-')
    try:
        ca, key, crt = (os.path.join(tmp, n) for n in ('ca.pem', 'server.key', 'server.pem'))
        def ssl(*args):
            subprocess.run(['openssl', *args], check=True, capture_output=True)
        ssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=BenchCA',
            '-keyout', os.path.join(tmp, 'ca.key'), '-out', ca)
        ssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', key,
            '-out', os.path.join(tmp, 'server.csr'))
        with open(os.path.join(tmp, 'ext.cnf'), 'w') as f:
            f.write('subjectAltName=IP:127.0.0.1\n')
        ssl('x509', '-req', '-days', '1', '-in', os.path.join(tmp, 'server.csr'), '-CA', ca,
            '-CAkey', os.path.join(tmp, 'ca.key'), '-CAcreateserial', '-extfile',
            os.path.join(tmp, 'ext.cnf'), '-out', crt)
        server = subprocess.Popen([sys.executable, os.path.join(root, 'app/net/tests/https_server.py'), crt, key],
                                  stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline())
            url = f'https://127.0.0.1:{port}/bytes?n={30 * 1024 * 1024}'
            got = bench(a.build, 'get', url, ca, str(a.runs))
            ours, c = got['get_ms'], got['curl_ms']
            print(f'get 30 MiB: forge {ours:.1f} ms, curl {c:.1f} ms')
            print(f'forge get / curl = {ours / c:.3f}')
        finally:
            server.terminate()
            server.wait()

        rnd = random.Random(1)
        entries, size = [], 0
        while size < 30 * 1024 * 1024:
            sha = '%040x' % rnd.getrandbits(160)
            e = {'path': 'docs/section-%d/page-%d.md' % (len(entries) // 50, len(entries)),
                 'mode': '100644', 'type': 'blob', 'sha': sha, 'size': rnd.randrange(100000),
                 'url': 'https://api.github.com/repos/o/r/git/blobs/' + sha}
            entries.append(e)
            size += 200
        text = json.dumps({'sha': 'f' * 40, 'url': 'https://api.github.com/x', 'tree': entries,
                           'truncated': False})
        tree = os.path.join(tmp, 'tree.json')
        with open(tree, 'w') as f:
            f.write(text)
        py = []
        for _ in range(a.runs):
            start = time.perf_counter()
            json.loads(text)
            py.append((time.perf_counter() - start) * 1000)
        ours = bench(a.build, 'parse', tree, str(a.runs))['parse_ms']
        c = statistics.median(py)
        print(f'decode {len(text) / 1048576:.1f} MiB tree: forge {ours:.1f} ms, json.loads {c:.1f} ms')
        print(f'forge json / json.loads = {ours / c:.3f}')

        env = dict(os.environ)
        for d in ('home', 'config', 'data', 'cache', 'runtime'):
            os.makedirs(os.path.join(tmp, d), mode=0o700, exist_ok=True)
        env.update(HOME=os.path.join(tmp, 'home'), XDG_CONFIG_HOME=os.path.join(tmp, 'config'),
                   XDG_DATA_HOME=os.path.join(tmp, 'data'), XDG_CACHE_HOME=os.path.join(tmp, 'cache'),
                   XDG_RUNTIME_DIR=os.path.join(tmp, 'runtime'))
        out = subprocess.run(['dbus-run-session', '--', 'sh', '-c',
                              'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"',
                              'sh', os.path.join(a.build, 'bin', 'quarnel-forge-bench'), 'lookup',
                              str(max(a.runs, 50))],
                             capture_output=True, text=True, env=env, check=True).stdout
        got = {k: float(v) for k, v in re.findall(r'(\w+_ms) ([0-9.]+)', out)}
        print(f"token lookup: forge {got['lookup_ms']:.3f} ms, libsecret {got['bare_ms']:.3f} ms")
        print(f"token lookup / libsecret = {got['lookup_ms'] / got['bare_ms']:.3f}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
