#!/usr/bin/env node
// page_kohost.js SCRIPT.kpat: runs a patch script in the page and prints what the page
// shows in <pre id="out">, standard output and mistakes as they came: a kohost for
// tests/run_script.sh, so that the page is held to kohost's own expected output. One of
// examples/ runs as the page's own example (#example=NAME), any other as #script=TEXT.
'use strict';
const fs = require('fs');
const path = require('path');
const {dumpDom} = require('./chromium.js');

const file = process.argv[2];
if (!file) {
  process.stderr.write('usage: page_kohost.js SCRIPT.kpat\n');
  process.exit(2);
}
const examples = path.join(__dirname, '..', '..', 'examples');
const asExample = fs.realpathSync(path.dirname(path.resolve(file))) === fs.realpathSync(examples);
const dom = dumpDom(asExample ? 'example=' + encodeURIComponent(path.basename(file, '.kpat'))
                              : 'script=' + encodeURIComponent(fs.readFileSync(file, 'utf8')));
const out = /<pre id="out">([\s\S]*?)<\/pre>/.exec(dom);
if (!out || !/data-ran="yes"/.test(dom)) {
  process.stderr.write('page_kohost.js: the page did not finish the script\n');
  process.exit(2);
}
const entities = {amp: '&', lt: '<', gt: '>', quot: '"', nbsp: '\u00a0'};
process.stdout.write(out[1].replace(/<[^>]*>/g, '').replace(/&(amp|lt|gt|quot|nbsp);/g, (m, e) => entities[e]));
