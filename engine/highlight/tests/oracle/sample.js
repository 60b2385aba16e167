import { readFile } from 'node:fs/promises';

// Sums the numbers of a list.
export function sum(list, start = 0) {
  return list.filter((x) => typeof x === 'number').reduce((s, x) => s + x, start);
}

class Counter extends Base {
  #count = 0;
  constructor(name) {
    super();
    this.name = `counter ${name}`;
  }
  get value() { return this.#count; }
  async load(path) {
    const text = await readFile(path, 'utf8');
    return JSON.parse(text)?.value ?? null;
  }
}

const re = /a+b/gi; /* done */
let n = 0x1f + 1e3;
for (const [k, v] of Object.entries({ a: 1 })) console.log(k, v);
