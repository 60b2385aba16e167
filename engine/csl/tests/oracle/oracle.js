// Renders each entry alone with citeproc-js, as one citation and as a one-entry
// bibliography, and prints JSON {style: {id: {cite, bib}}}. Usage:
//   node oracle.js CITEPROC_DIR LOCALES_DIR ENTRIES.json STYLE.csl...
// The entry "e39" is cited with the locator 5 (a page).
const fs = require("fs");
const path = require("path");
const [citeprocDir, localesDir, entriesPath, ...styles] = process.argv.slice(2);
const CSL = require(path.join(citeprocDir, "node_modules", "citeproc"));
const entries = JSON.parse(fs.readFileSync(entriesPath, "utf8"));
const byId = Object.fromEntries(entries.map((e) => [e.id, e]));
const out = {};
for (const stylePath of styles) {
  const xml = fs.readFileSync(stylePath, "utf8");
  const name = path.basename(stylePath, ".csl");
  out[name] = {};
  for (const e of entries) {
    const sys = {
      retrieveLocale: (lang) => {
        const f = path.join(localesDir, `locales-${lang}.xml`);
        return fs.existsSync(f) ? fs.readFileSync(f, "utf8") : false;
      },
      retrieveItem: (id) => byId[id],
    };
    try {
      const engine = new CSL.Engine(sys, xml);
      engine.updateItems([e.id]);
      const item = { id: e.id };
      if (e.id === "e39") Object.assign(item, { locator: "5", label: "page" });
      const cite = engine.makeCitationCluster([item]);
      const bib = engine.makeBibliography();
      out[name][e.id] = { cite, bib: bib ? bib[1].join("") : null };
    } catch (err) {
      out[name][e.id] = { error: String(err) };
    }
  }
}
process.stdout.write(JSON.stringify(out));
