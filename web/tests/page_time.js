#!/usr/bin/env node
// page_time.js [EXAMPLE] [RUNS]: how long the page takes from Run to the last line of an
// example (default tour, 10 runs), in milliseconds as the page measures them, in
// chromium-headless-shell driven through its DevTools pipe in real time (--dump-dom's
// virtual time would measure nothing). The first run also compiles the module.
'use strict';
const {openPage} = require('./chromium.js');

const example = process.argv[2] || 'tour';
const runs = +(process.argv[3] || 10);

(async () => {
  const page = await openPage('example=' + encodeURIComponent(example));
  const times = [];
  for (let r = 0; r < runs; r++) {
    times.push(+await page.waitFor('document.body && document.body.getAttribute("data-run-ms")', 30000));
    await page.evaluate('document.body.removeAttribute("data-run-ms")');
    if (r + 1 < runs) await page.evaluate('document.getElementById("run").click()');
  }
  const rest = times.slice(1).sort((a, b) => a - b);
  console.log(`${example}: first run ${times[0]} ms; then ${rest.join(' ')} ms; median ${rest[rest.length >> 1]} ms`);
  page.close();
  process.exit(0);
})();
