// Renders each scenario of SCENARIOS.json with citeproc-js: its notes as consecutive
// citation clusters (one note each, earlier ones updated as later ones disambiguate),
// then the bibliography; prints JSON {style: {scenario: {cites: [...], bib}}}. Usage:
//   node oracle_scenarios.js CITEPROC_DIR LOCALES_DIR SCENARIOS.json STYLE.csl...
// "key@45" cites with the page locator 45.
const fs = require("fs");
const path = require("path");
const [citeprocDir, localesDir, scenariosPath, ...styles] = process.argv.slice(2);
const CSL = require(path.join(citeprocDir, "node_modules", "citeproc"));
const data = JSON.parse(fs.readFileSync(scenariosPath, "utf8"));
const byId = Object.fromEntries(data.entries.map((e) => [e.id, e]));
const out = {};
for (const stylePath of styles) {
  const xml = fs.readFileSync(stylePath, "utf8");
  const name = path.basename(stylePath, ".csl");
  out[name] = {};
  for (const sc of data.scenarios) {
    const sys = {
      retrieveLocale: (lang) => {
        const f = path.join(localesDir, `locales-${lang}.xml`);
        return fs.existsSync(f) ? fs.readFileSync(f, "utf8") : false;
      },
      retrieveItem: (id) => byId[id],
    };
    try {
      const engine = new CSL.Engine(sys, xml);
      const cites = [];
      const pre = [];
      sc.notes.forEach((note, i) => {
        const items = note.map((k) => {
          const [id, loc] = k.split("@");
          return loc ? { id, locator: loc, label: "page" } : { id };
        });
        const citation = { citationID: "c" + i, citationItems: items, properties: { noteIndex: i + 1 } };
        const [, updates] = engine.processCitationCluster(citation, pre.slice(), []);
        for (const [index, text] of updates) cites[index] = text;
        pre.push(["c" + i, i + 1]);
      });
      const bib = engine.makeBibliography();
      out[name][sc.name] = { cites, bib: bib ? bib[1].join("") : null };
    } catch (err) {
      out[name][sc.name] = { error: String(err) };
    }
  }
}
process.stdout.write(JSON.stringify(out));
