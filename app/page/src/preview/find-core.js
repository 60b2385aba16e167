// Matching for find in page, shared by the page and its find worker.

export const MAX_QUERY = 1000; // characters
export const MAX_MATCHES = 1000; // highlighted; past this the count is "capped"
export const TIME_BUDGET_MS = 1500;

const WORD = '[\\p{L}\\p{N}\\p{M}_]';

function escapeRegExp(s) {
  return s.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

// A RegExp for the query and options, or { error }.
export function compileQuery(query, options) {
  if (typeof query !== 'string' || query === '') return { error: 'Empty query' };
  if (query.length > MAX_QUERY) return { error: 'The search text is too long' };
  const o = options && typeof options === 'object' ? options : {};
  let source = o.regex === true ? query : escapeRegExp(query);
  if (o.wholeWord === true) source = `(?<!${WORD})(?:${source})(?!${WORD})`;
  const flags = 'gu' + (o.caseSensitive === true ? '' : 'i');
  try {
    return { re: new RegExp(source, flags) };
  } catch (e) {
    // Without the u flag some older patterns still compile (e.g. "\-").
    if (o.regex === true && o.wholeWord !== true) {
      try {
        return { re: new RegExp(source, 'g' + (o.caseSensitive === true ? '' : 'i')) };
      } catch { /* reported below */ }
    }
    return { error: String(e && e.message ? e.message : e).slice(0, 200) };
  }
}

// Matches in each text, as [textIndex, start, end] triples, at most
// MAX_MATCHES; stops counting (capped) past the limit or when time runs out.
export function matchTexts(texts, query, options, now = () => Date.now(), budget = TIME_BUDGET_MS) {
  const compiled = compileQuery(query, options);
  if (compiled.error) return { matches: [], capped: false, error: compiled.error };
  const re = compiled.re;
  const started = now();
  const matches = [];
  let capped = false;
  outer: for (let t = 0; t < texts.length; t++) {
    const text = texts[t];
    re.lastIndex = 0;
    let m;
    while ((m = re.exec(text)) !== null) {
      if (m[0].length === 0) {
        re.lastIndex++; // an empty match would loop forever
        if (re.lastIndex > text.length) break;
        continue;
      }
      if (matches.length >= MAX_MATCHES) { capped = true; break outer; }
      matches.push([t, m.index, m.index + m[0].length]);
      if ((matches.length & 63) === 0 && now() - started > budget) { capped = true; break outer; }
    }
    if (now() - started > budget) { capped = t < texts.length - 1 || capped; break; }
  }
  return { matches, capped, error: null };
}
