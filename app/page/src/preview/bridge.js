// Messages to the application. The host forwards, from an isolated world and
// for the top frame only, every window message shaped { qnvMessage: body }.
// Bodies keep within the limits the host enforces: 20,000,000 bytes for the
// members "text", "svg" and "html", 64,000 bytes for every other string.

export const BIG_MEMBERS = new Set(['text', 'svg', 'html']);
export const BIG_LIMIT = 20_000_000;
export const SMALL_LIMIT = 64_000;

const encoder = new TextEncoder();

function utf8Length(s) {
  // Cheap bound first: a UTF-16 unit never takes more than 3 bytes.
  if (s.length * 3 <= SMALL_LIMIT) return s.length;
  return encoder.encode(s).length;
}

// True when the host would accept the body's strings.
export function withinLimits(body) {
  for (const [key, value] of Object.entries(body)) {
    if (typeof value !== 'string') continue;
    const limit = BIG_MEMBERS.has(key) ? BIG_LIMIT : SMALL_LIMIT;
    if (value.length > limit || utf8Length(value) > limit) return false;
  }
  return true;
}

// Cuts a string to at most `bytes` bytes of UTF-8 without splitting a character.
export function clipUtf8(s, bytes) {
  if (s.length * 3 <= bytes) return s;
  const enc = encoder.encode(s);
  if (enc.length <= bytes) return s;
  let end = bytes;
  while (end > 0 && (enc[end] & 0xc0) === 0x80) end--;
  return new TextDecoder().decode(enc.subarray(0, end));
}

export function makePoster(win) {
  const sent = [];
  function post(type, members = {}) {
    const body = { type, ...members };
    if (!withinLimits(body)) return false;
    sent.push(body);
    const direct = win.webkit && win.webkit.messageHandlers && win.webkit.messageHandlers.qnv;
    try {
      if (direct) direct.postMessage(body);
      else win.postMessage({ qnvMessage: body }, '*');
    } catch {
      return false;
    }
    return true;
  }
  post.sent = sent;
  return post;
}
