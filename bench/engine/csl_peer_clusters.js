// citeproc-js over a document's citations: processCitationCluster for each request in
// order (each one note of a note style), then makeBibliography. Each run builds a fresh
// engine outside the timing; one untimed run warms node first. Prints the median seconds
// of RUNS runs.
//   node csl_peer_clusters.js CITEPROC_DIR LOCALES_DIR STYLE.csl ITEMS.json REQUESTS.json RUNS
// REQUESTS.json: [[["id", "locator or null"], ...], ...], one array per request.
const fs = require("fs");
const path = require("path");
const [citeprocDir, localesDir, stylePath, itemsPath, requestsPath, runsText] = process.argv.slice(2);
const CSL = require(path.join(citeprocDir, "node_modules", "citeproc"));
const items = JSON.parse(fs.readFileSync(itemsPath, "utf8"));
const requests = JSON.parse(fs.readFileSync(requestsPath, "utf8"));
const style = fs.readFileSync(stylePath, "utf8");
const byId = Object.fromEntries(items.map((e) => [e.id, e]));
const sys = {
  retrieveLocale: (lang) => {
    const f = path.join(localesDir, `locales-${lang}.xml`);
    return fs.existsSync(f) ? fs.readFileSync(f, "utf8") : false;
  },
  retrieveItem: (id) => byId[id],
};

function once() {
  const engine = new CSL.Engine(sys, style);
  const note = engine.opt.xclass === "note";
  const t0 = process.hrtime.bigint();
  const pre = [];
  requests.forEach((req, i) => {
    const citationItems = req.map(([id, loc]) => (loc ? { id, locator: loc, label: "page" } : { id }));
    const citation = { citationID: "c" + i, citationItems, properties: { noteIndex: note ? i + 1 : 0 } };
    engine.processCitationCluster(citation, pre, []);
    pre.push(["c" + i, note ? i + 1 : 0]);
  });
  const bib = engine.makeBibliography();
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  if (!bib || bib[1].length !== new Set(requests.flat().map(([id]) => id)).size) process.exit(1);
  return seconds;
}

once();
const times = [];
for (let i = 0; i < Number(runsText); i++) times.push(once());
times.sort((a, b) => a - b);
process.stdout.write(String(times[Math.floor(times.length / 2)]) + "\n");
