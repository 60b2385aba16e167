// The peer highlighting is measured and checked against: vscode-textmate with
// vscode-oniguruma, over the tm-grammars grammars the built-in syntaxes are converted from.
//
//   node peer.mjs time NAME FILE RUNS   tokenizes FILE's lines RUNS times after one warm-up
//                                       round; prints the median in seconds
//   node peer.mjs scopes NAME FILE      prints each token: line, byte column, scopes
//
// NAME is a tm-grammars name ("cpp", "javascript"); grammars it includes are loaded from
// the same package.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { grammars } from 'tm-grammars';
import oniguruma from 'vscode-oniguruma';
import textmate from 'vscode-textmate';

const require = createRequire(import.meta.url);
const packageDir = join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'tm-grammars');
const wasm = readFileSync(join(dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));

const byScope = new Map(grammars.map((g) => [g.scopeName, g.name]));
const registry = new textmate.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (s) => new oniguruma.OnigString(s),
  }),
  loadGrammar: async (scopeName) => {
    const name = byScope.get(scopeName);
    if (name === undefined) return null;
    return JSON.parse(readFileSync(join(packageDir, 'grammars', name + '.json'), 'utf8'));
  },
});

const [mode, name, file, runsText] = process.argv.slice(2);
const entry = grammars.find((g) => g.name === name);
if (entry === undefined) {
  console.error(`unknown grammar: ${name}`);
  process.exit(2);
}
const grammar = await registry.loadGrammar(entry.scopeName);
const text = readFileSync(file, 'utf8');
const lines = text.split(/\r?\n/);
if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();

function tokenizeAll() {
  let stack = textmate.INITIAL;
  let tokens = 0;
  for (const line of lines) {
    const r = grammar.tokenizeLine(line, stack);
    tokens += r.tokens.length;
    stack = r.ruleStack;
  }
  return tokens;
}

if (mode === 'time') {
  const runs = Math.max(1, Number(runsText ?? 5));
  tokenizeAll();
  const times = [];
  for (let r = 0; r < runs; ++r) {
    const t0 = process.hrtime.bigint();
    tokenizeAll();
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  times.sort((a, b) => a - b);
  console.log(times[Math.floor(times.length / 2)].toFixed(4));
} else if (mode === 'scopes') {
  // Byte columns, so that they compare with the engine's without conversion.
  let stack = textmate.INITIAL;
  const out = [];
  lines.forEach((line, i) => {
    const r = grammar.tokenizeLine(line, stack);
    for (const t of r.tokens) {
      if (t.startIndex >= line.length && line.length > 0) continue;
      const col = Buffer.byteLength(line.slice(0, t.startIndex), 'utf8');
      out.push(`${i + 1}:${col} ${t.scopes.join(' ')}`);
    }
    stack = r.ruleStack;
  });
  console.log(out.join('\n'));
} else {
  console.error('usage: peer.mjs time|scopes NAME FILE [RUNS]');
  process.exit(2);
}
