import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { KeyEngine, keyToken, parseKeymap } from '../../src/preview/keymap.js';

const fixture = (style) => readFileSync(new URL(`../fixtures/keymap-${style}.json`, import.meta.url), 'utf8');

function key(spec) {
  // "C-M-x", "Escape", "S-Tab", "G"; Meta is the Alt key.
  let rest = spec;
  const ev = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
  while (/^[CMS]-./.test(rest) && rest.length > 2) {
    if (rest[0] === 'C') ev.ctrlKey = true;
    if (rest[0] === 'M') ev.altKey = true;
    if (rest[0] === 'S') ev.shiftKey = true;
    rest = rest.slice(2);
  }
  const named = { Space: ' ', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight' };
  ev.key = named[rest] || rest;
  if (/^[A-Z]$/.test(rest)) ev.shiftKey = true;
  if (rest.length === 1 && /[a-z]/i.test(rest)) ev.code = `Key${rest.toUpperCase()}`;
  if (rest === ',') ev.code = 'Comma';
  if (rest === '<') { ev.code = 'Comma'; ev.shiftKey = true; }
  if (/^[0-9]$/.test(rest)) ev.code = `Digit${rest}`;
  return ev;
}

function engine(style, ms = 1000) {
  const out = [];
  const timers = [];
  const e = new KeyEngine({
    onCommand: (c) => out.push(c),
    setTimer: (fn, t) => { timers.push({ fn, t }); return timers.length; },
    clearTimer: (id) => { if (timers[id - 1]) timers[id - 1].fn = null; },
  });
  assert.equal(e.setKeymap(fixture(style)), null);
  e.setTimeout(ms);
  const type = (...keys) => keys.map((k) => e.handle(key(k)));
  const expire = () => { for (const t of timers) if (t.fn) { const f = t.fn; t.fn = null; f(); } };
  return { e, out, type, expire, timers };
}

test('vim sequences, counts, registers and count commands', () => {
  const cases = [
    [['j'], { command: 'line-down', count: 1, local: true }],
    [['5', 'j'], { command: 'line-down', count: 5 }],
    [['1', '2', 'j'], { command: 'line-down', count: 12 }],
    [['9', '9', '9', '9', 'j'], { command: 'line-down', count: 999 }],
    [['g', 'g'], { command: 'top', count: 1 }],
    [['4', '2', 'g', 'g'], { command: 'goto-line', count: 42 }],
    [['7', 'G'], { command: 'goto-line', count: 7 }],
    [['3', ']', 'c'], { command: 'next-change', count: 3, local: false }],
    [['2', '/'], { command: 'find', count: 1 }],
    [['m', 'a'], { command: 'set-mark', register: 'a' }],
    [["'", 'q'], { command: 'jump-mark', register: 'q' }],
    [["'", "'"], { command: 'jump-back', register: null }],
    [['C-w', 'W'], { command: 'prev-window' }],
    [['g', 'T'], { command: 'prev-tab' }],
    [['z', 'R'], { command: 'fold-open-all' }],
    [['Escape'], { command: 'cancel' }],
  ];
  for (const [keys, want] of cases) {
    const { out, type } = engine('vim');
    type(...keys);
    assert.equal(out.length, 1, keys.join(' '));
    for (const [k, v] of Object.entries(want)) assert.equal(out[0][k], v, `${keys.join(' ')}: ${k}`);
  }
});

test('emacs meta digits, universal argument, escape as meta and the goto prompt', () => {
  const cases = [
    [['C-n'], { command: 'line-down', count: 1 }],
    [['M-4', 'C-n'], { command: 'line-down', count: 4 }],
    [['C-u', 'C-n'], { command: 'line-down', count: 4 }],
    [['C-u', 'C-u', 'C-n'], { command: 'line-down', count: 16 }],
    [['C-u', '3', '0', 'C-p'], { command: 'line-up', count: 30 }],
    [['Escape', 'v'], { command: 'page-up' }],
    [['M-<'], { command: 'top' }],
    [['C-M-,'], { command: 'forward' }],
    [['M-g', 'g'], { command: 'goto-line', prompt: 'goto-line ', counted: false }],
    [['C-x', 'Right'], { command: 'next-document', local: false }],
    [['C-x', 't', 'O'], { command: 'prev-tab' }],
    [['C-x', 'r', 'Space', 'b'], { command: 'set-mark', register: 'b' }],
    [['C-c', 'C'], { command: 'prev-change' }],
  ];
  for (const [keys, want] of cases) {
    const { out, type } = engine('emacs');
    type(...keys);
    assert.equal(out.length, 1, keys.join(' '));
    for (const [k, v] of Object.entries(want)) assert.equal(out[0][k], v, `${keys.join(' ')}: ${k}`);
  }
});

test('a sequence ends when the time-out passes; 0 waits for the next key', () => {
  const a = engine('vim', 1000);
  a.type('g');
  assert.ok(a.e.pending);
  a.expire();
  assert.equal(a.e.pending, false);
  a.type('g');
  assert.equal(a.out.length, 0, 'a fresh g starts a new sequence');
  const b = engine('vim', 0);
  b.type('g');
  assert.equal(b.timers.length, 0);
  b.type('g');
  assert.equal(b.out[0].command, 'top');
});

test('unbound keys reset the sequence and pass through at the root', () => {
  const { e, out, type } = engine('vim');
  assert.deepEqual(type('x'), [false]);
  assert.deepEqual(type('g', 'x'), [true, true]);
  assert.equal(e.pending, false);
  assert.deepEqual(type('Shift'), [false]);
  type('j');
  assert.equal(out.at(-1).command, 'line-down');
});

test('command lines map names with numbers', () => {
  const vim = engine('vim').e;
  assert.deepEqual(vim.commandLine('120'), { command: 'goto-line', count: 120, counted: true });
  assert.deepEqual(vim.commandLine('3n'), { command: 'next-document', count: 3, counted: true });
  assert.equal(vim.commandLine('q').command, 'close');
  assert.equal(vim.commandLine('nope'), null);
  const emacs = engine('emacs').e;
  assert.equal(emacs.commandLine('goto-line 9').count, 9);
  assert.equal(emacs.commandLine('previous').command, 'prev-document');
});

test('invalid key tables turn keyboard navigation off without throwing', () => {
  const bad = ['{', '[]', '{"version":2,"root":{}}', '{"version":1}', '"x"', 'null', '{"version":1,"root":[]}', 7, { root: {} }, '['.repeat(100000)];
  for (const b of bad) {
    const e = new KeyEngine();
    const err = e.setKeymap(b);
    assert.equal(e.keymap, null, String(b).slice(0, 20));
    assert.ok(b === 'null' ? err !== null : typeof err === 'string');
    assert.equal(e.handle(key('j')), false);
  }
  assert.equal(parseKeymap(null).keymap, null);
  assert.equal(parseKeymap('x'.repeat(2_000_000)).error, 'The key table is too large.');
});

test('key tokens', () => {
  const km = parseKeymap(fixture('emacs')).keymap;
  assert.equal(keyToken({ key: 'Tab', shiftKey: true }, km), 'S-Tab');
  assert.equal(keyToken({ key: 'X', ctrlKey: true }, km), 'C-x');
  assert.equal(keyToken({ key: '≤', code: 'Comma', altKey: true, shiftKey: true }, km), 'M-<');
  assert.equal(keyToken({ key: 'Control', ctrlKey: true }, km), null);
});
