// citeproc-js's makeBibliography over the same entries, warm: the engine is built and the
// items registered before timing; prints the median seconds of RUNS calls.
//   node csl_peer.js CITEPROC_DIR LOCALES_DIR STYLE.csl ITEMS.json RUNS
const fs = require("fs");
const path = require("path");
const [citeprocDir, localesDir, stylePath, itemsPath, runsText] = process.argv.slice(2);
const CSL = require(path.join(citeprocDir, "node_modules", "citeproc"));
const items = JSON.parse(fs.readFileSync(itemsPath, "utf8"));
const byId = Object.fromEntries(items.map((e) => [e.id, e]));
const sys = {
  retrieveLocale: (lang) => {
    const f = path.join(localesDir, `locales-${lang}.xml`);
    return fs.existsSync(f) ? fs.readFileSync(f, "utf8") : false;
  },
  retrieveItem: (id) => byId[id],
};
const engine = new CSL.Engine(sys, fs.readFileSync(stylePath, "utf8"));
engine.updateItems(items.map((e) => e.id));
engine.makeBibliography();
const times = [];
for (let i = 0; i < Number(runsText); i++) {
  const t0 = process.hrtime.bigint();
  engine.makeBibliography();
  times.push(Number(process.hrtime.bigint() - t0) / 1e9);
}
times.sort((a, b) => a - b);
process.stdout.write(String(times[Math.floor(times.length / 2)]) + "\n");
