// Key sequences from the core's key trie. The engine is pure: it takes key
// events and reports finished commands; timers come from the caller so that
// tests drive time themselves.

const NAMED = {
  Escape: 'Escape', ' ': 'Space', Spacebar: 'Space', Tab: 'Tab', Enter: 'Enter',
  Backspace: 'Backspace', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
};
const MAX_JSON = 1_000_000;
const REGISTER = '{a-z}';

export function parseKeymap(json) {
  if (json === null || json === undefined) return { keymap: null };
  if (typeof json !== 'string') return { keymap: null, error: 'The key table is not text.' };
  if (json.length > MAX_JSON) return { keymap: null, error: 'The key table is too large.' };
  let doc;
  try {
    doc = JSON.parse(json);
  } catch {
    return { keymap: null, error: 'The key table is not valid JSON.' };
  }
  if (!isObject(doc) || doc.version !== 1 || !isObject(doc.root)) {
    return { keymap: null, error: 'The key table has an unknown format.' };
  }
  const count = isObject(doc.count) ? doc.count : {};
  const commandLine = isObject(doc.commandLine) ? doc.commandLine : {};
  return {
    keymap: {
      style: typeof doc.style === 'string' ? doc.style : '',
      root: doc.root,
      digits: count.digits === true,
      metaDigits: count.metaDigits === true,
      universal: typeof count.universal === 'string' ? count.universal : null,
      countMax: Number.isSafeInteger(doc.countMax) && doc.countMax > 0 ? doc.countMax : 999,
      escMeta: doc.escMeta === true,
      metaKeys: isObject(doc.metaKeys) ? doc.metaKeys : {},
      hintAlphabet: typeof doc.hintAlphabet === 'string' && doc.hintAlphabet.length >= 2
        ? doc.hintAlphabet.slice(0, 64) : 'asdfghjkl',
      timeoutMs: Number.isFinite(doc.timeoutMs) && doc.timeoutMs >= 0 ? doc.timeoutMs : 1000,
      prefix: typeof commandLine.prefix === 'string' ? commandLine.prefix : ':',
      commands: isObject(commandLine.commands) ? commandLine.commands : {},
      help: Array.isArray(doc.help) ? doc.help : [],
    },
  };
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function isLeaf(node) {
  return isObject(node) && typeof node.command === 'string';
}

// The token of a key event: modifiers ("C-", "M-", "S-" with named keys
// only) and the key's name, or null for a lone modifier key.
export function keyToken(ev, keymap, metaPending = false) {
  const key = ev.key;
  if (typeof key !== 'string' || key === '' || ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'Dead', 'Unidentified'].includes(key)) return null;
  const meta = !!ev.altKey || metaPending;
  let name = NAMED[key];
  let shift = false;
  if (name) {
    shift = !!ev.shiftKey;
  } else if ([...key].length === 1) {
    name = key;
    // Alt changes the typed character on some layouts; the key's code says
    // what the US key types.
    if (ev.altKey && keymap && typeof ev.code === 'string') {
      const pair = keymap.metaKeys[ev.code];
      if (Array.isArray(pair) && pair.length === 2) name = ev.shiftKey ? pair[1] : pair[0];
    }
    if (ev.ctrlKey && /^[A-Z]$/.test(name) && !ev.shiftKey) name = name.toLowerCase();
  } else {
    return null;
  }
  return (ev.ctrlKey ? 'C-' : '') + (meta ? 'M-' : '') + (shift ? 'S-' : '') + name;
}

export class KeyEngine {
  constructor({ onCommand, setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
    this.onCommand = onCommand || (() => {});
    this.setTimer = setTimer;
    this.clearTimer = clearTimer;
    this.keymap = null;
    this.timeoutMs = 1000;
    this.timer = null;
    this.reset();
  }

  setKeymap(json) {
    const { keymap, error } = parseKeymap(json);
    this.keymap = keymap;
    this.reset();
    return error || null;
  }

  setTimeout(ms) {
    const n = Number(ms);
    this.timeoutMs = Number.isFinite(n) && n >= 0 ? Math.min(n, 600_000) : 1000;
  }

  reset() {
    this.node = this.keymap ? this.keymap.root : null;
    this.count = null; // typed digits, as a number
    this.universal = 0; // C-u presses
    this.metaPending = false;
    this.tokens = [];
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }

  get pending() {
    return this.tokens.length > 0 || this.count !== null || this.universal > 0 || this.metaPending;
  }

  // Handles one key event; returns true when the key was used (the caller
  // then stops the browser's own handling).
  handle(ev) {
    const km = this.keymap;
    if (!km) return false;
    const token = keyToken(ev, km, this.metaPending);
    if (token === null) return false;
    this.metaPending = false;
    const atRoot = this.tokens.length === 0;

    if (atRoot) {
      if (km.escMeta && token === 'Escape' && !(token in km.root)) {
        this.metaPending = true;
        this.arm();
        return true;
      }
      if (km.universal && token === km.universal) {
        this.universal++;
        this.arm();
        return true;
      }
      const digit = this.countDigit(token);
      if (digit !== null) {
        const base = this.count === null ? 0 : this.count;
        this.count = Math.min(base * 10 + digit, km.countMax);
        this.arm();
        return true;
      }
    }

    let next = this.node[token];
    let register = null;
    if (next === undefined && /^[a-z]$/.test(token) && isObject(this.node[REGISTER]) && this.tokens.length > 0) {
      next = this.node[REGISTER];
      register = token;
    }
    if (!isObject(next)) {
      const used = !atRoot || this.count !== null || this.universal > 0;
      this.reset();
      return used;
    }
    this.tokens.push(token);
    if (isLeaf(next)) {
      this.finish(next, register);
      return true;
    }
    this.node = next;
    this.arm();
    return true;
  }

  countDigit(token) {
    const km = this.keymap;
    let d = null;
    if (km.digits && /^[0-9]$/.test(token)) d = Number(token);
    if (km.metaDigits && /^M-[0-9]$/.test(token)) d = Number(token.slice(2));
    if (km.universal && this.universal > 0 && /^[0-9]$/.test(token)) d = Number(token);
    if (d === null) return null;
    // A leading 0 is no count in the Vim manner: it is left to the trie.
    if (d === 0 && this.count === null && km.digits && !(this.universal > 0)) return token in km.root ? null : 0;
    return d;
  }

  typedCount() {
    if (this.count !== null) return this.count;
    if (this.universal > 0) return Math.min(4 ** Math.min(this.universal, 5), this.keymap.countMax);
    return null;
  }

  finish(leaf, register) {
    const typed = this.typedCount();
    let command = leaf.command;
    if (typed !== null && typeof leaf.countCommand === 'string') command = leaf.countCommand;
    const count = leaf.count === true && typed !== null ? Math.max(1, typed) : 1;
    const result = {
      command,
      count,
      counted: leaf.count === true && typed !== null,
      register: leaf.register === true ? register : null,
      local: leaf.local === true,
      prompt: typeof leaf.prompt === 'string' ? leaf.prompt : null,
    };
    this.reset();
    this.onCommand(result);
  }

  arm() {
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
    if (this.timeoutMs > 0) this.timer = this.setTimer(() => { this.timer = null; this.reset(); }, this.timeoutMs);
  }

  // A command line entry ("12", "n", "goto-line 40"): the command and count,
  // or null when no name matches.
  commandLine(text) {
    const km = this.keymap;
    if (!km || typeof text !== 'string') return null;
    const line = text.trim().slice(0, 200);
    for (const [name, command] of Object.entries(km.commands)) {
      if (typeof command !== 'string') continue;
      const parts = name.split('{n}');
      if (parts.length > 2) continue;
      if (parts.length === 1) {
        if (line === name) return { command, count: 1, counted: false };
        continue;
      }
      const [before, after] = parts;
      if (!line.startsWith(before) || !line.endsWith(after)) continue;
      const digits = line.slice(before.length, line.length - after.length);
      if (/^[0-9]{1,9}$/.test(digits)) {
        const cap = command === 'goto-line' ? 999_999_999 : km.countMax;
        return { command, count: Math.max(1, Math.min(Number(digits), cap)), counted: true };
      }
    }
    return null;
  }
}
