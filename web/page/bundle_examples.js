// node bundle_examples.js EXAMPLES_DIR OUT.js: the example scripts, and the images they
// load, as one script the page includes (window.KO_EXAMPLES, window.KO_IMAGES).
'use strict';
const fs = require('fs');
const path = require('path');

const [dir, out] = process.argv.slice(2);
const scripts = fs.readdirSync(dir).filter((f) => f.endsWith('.kpat')).sort();
const name = (f) => f.slice(0, -'.kpat'.length);
// The tour first, then the objects' own examples, then those that draw.
const rank = (f) => (name(f) === 'tour' ? 0 : fs.existsSync(path.join(dir, name(f) + '.expected')) ? 1 : 2);
scripts.sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));

const examples = [];
const images = {};
for (const f of scripts) {
  const text = fs.readFileSync(path.join(dir, f), 'utf8');
  examples.push({name: name(f), script: text});
  for (const m of text.matchAll(/^\s*matrix\s+\S+\s+load\s+(\S+)/gm)) {
    const file = path.join(dir, m[1]);
    if (!images[m[1]] && fs.existsSync(file)) images[m[1]] = fs.readFileSync(file).toString('base64');
  }
}
fs.writeFileSync(out,
  '// Written by web/page/bundle_examples.js from examples/.\n' +
  'window.KO_EXAMPLES = ' + JSON.stringify(examples, null, 0) + ';\n' +
  'window.KO_IMAGES = ' + JSON.stringify(images, null, 0) + ';\n');
