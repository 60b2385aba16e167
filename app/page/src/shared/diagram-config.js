// What a Mermaid source may configure of its own drawing. Its init directives
// ("%%{init: {...}}%%") and its front matter's "config" reach the diagram's style
// sheet and style attributes, so a value there could place CSS that loads from
// elsewhere (url(), @import) or breaks out of its declaration. The page's policy
// would stop such a load; we do not let it into the drawing at all. Styling
// keys are dropped whole (the diagram is drawn with the reading theme's
// configuration), and any other value that could carry CSS syntax is dropped.

// Keys the drawing takes from the reading theme or from the page's own set-up only
// (labels stay SVG text, the security level strict). Matched in lower case.
const STYLE_KEYS = new Set(['theme', 'themecss', 'themevariables', 'darkmode', 'css', 'style', 'styles',
  'htmllabels', 'securitylevel', 'secure', 'startonload', 'maxtextsize', 'maxedges', 'suppresserrorrendering']);
const STYLE_KEY_PARTS = ['fontfamily', 'css', 'style'];

// The configuration's own values are names, numbers and colours: anything with
// CSS or markup syntax in it is not one of them.
const UNSAFE_VALUE = /[()<>{};\\@:/'"`]|url|import|expression/i;

// The directive syntax as Mermaid reads it: "%%{", a type ("init", "wrap", ...)
// and its arguments up to "}%%".
const DIRECTIVE = /%{2}{\s*(?:(\w+)\s*:|(\w+))\s*(?:(\w+)|((?:(?!}%{2}).|\r?\n)*))?\s*(?:}%{2})?/gi;
const INIT = /^(?:init|initialize)$/i;
const MAX_DEPTH = 16;

function styleKey(key) {
  const k = key.toLowerCase();
  return STYLE_KEYS.has(k) || STYLE_KEY_PARTS.some((p) => k.includes(p)) || k.startsWith('__') ||
    k.includes('proto') || k.includes('constr');
}

// A copy of a parsed configuration value without styling keys and unsafe values;
// undefined when nothing of it is kept.
export function cleanConfigValue(value, depth = 0) {
  if (value === null || typeof value === 'boolean') return value;
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string') return UNSAFE_VALUE.test(value) ? undefined : value;
  if (depth >= MAX_DEPTH || typeof value !== 'object') return undefined;
  if (Array.isArray(value)) {
    const out = value.map((v) => cleanConfigValue(v, depth + 1)).filter((v) => v !== undefined);
    return out;
  }
  const out = {};
  for (const [key, v] of Object.entries(value)) {
    if (styleKey(key)) continue;
    const kept = cleanConfigValue(v, depth + 1);
    if (kept !== undefined) out[key] = kept;
  }
  return out;
}

function cleanInit(args) {
  let parsed;
  // Mermaid reads single quotes as double ones before it parses the arguments.
  try { parsed = JSON.parse(args.trim().replace(/'/g, '"')); } catch { return ''; }
  const kept = cleanConfigValue(parsed);
  if (!kept || typeof kept !== 'object' || Array.isArray(kept) || Object.keys(kept).length === 0) return '';
  return `%%{init: ${JSON.stringify(kept)}}%%`;
}

// Front matter ("---" lines around YAML) may hold a "config" mapping with the
// same keys as an init directive; it is taken out whole, the title stays.
function withoutFrontMatterConfig(source) {
  const m = /^(\s*---[ \t]*\r?\n)([\s\S]*?)(\r?\n---[ \t]*(?:\r?\n|$))/.exec(source);
  if (!m) return source;
  const lines = m[2].split(/\r?\n/);
  const kept = [];
  let skipping = false;
  for (const line of lines) {
    if (skipping && (/^\s/.test(line) || line === '')) continue;
    skipping = /^config\s*:/i.test(line);
    if (!skipping) kept.push(line);
  }
  return m[1] + kept.join('\n') + m[3] + source.slice(m[0].length);
}

// The source with its init directives cleaned and its front matter's
// configuration removed; every other line as written.
export function cleanDiagramConfig(source) {
  if (typeof source !== 'string') return source;
  const text = withoutFrontMatterConfig(source);
  let out = '';
  let from = 0;
  DIRECTIVE.lastIndex = 0;
  for (let m; (m = DIRECTIVE.exec(text)) !== null;) {
    if (m[0] === '') { DIRECTIVE.lastIndex++; continue; }
    if (!INIT.test(m[1] || m[2] || '')) continue;
    // Arguments Mermaid would not read as an object are dropped up to the directive's end.
    const close = text.indexOf('}%%', m.index);
    const end = m[3] !== undefined || m[4] === undefined ? (close < 0 ? text.length : close + 3) : m.index + m[0].length;
    out += text.slice(from, m.index) + (m[3] === undefined && m[4] !== undefined ? cleanInit(m[4]) : '');
    from = end;
    DIRECTIVE.lastIndex = Math.max(DIRECTIVE.lastIndex, end);
  }
  return out + text.slice(from);
}

// Configuration keys no diagram may set, whatever Mermaid's own list holds.
export const THEME_ONLY_KEYS = ['theme', 'themeCSS', 'themeVariables', 'darkMode', 'fontFamily', 'altFontFamily',
  'htmlLabels'];
