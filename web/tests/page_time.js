#!/usr/bin/env node
// page_time.js [EXAMPLE] [RUNS]: how long the page takes from Run to the last line of an
// example (default tour, 10 runs), in milliseconds as the page measures them, in
// chromium-headless-shell driven through its DevTools pipe in real time (--dump-dom's
// virtual time would measure nothing). The first run also compiles the module.
'use strict';
const {spawn} = require('child_process');
const path = require('path');
const url = require('url');

const example = process.argv[2] || 'tour';
const runs = +(process.argv[3] || 10);
const web = process.env.KO_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
const page = url.pathToFileURL(path.join(web, 'index.html')).href + '#example=' + encodeURIComponent(example);
const chrome = spawn(process.env.KO_CHROMIUM || 'chromium-headless-shell',
                     ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--remote-debugging-pipe',
                      'about:blank'],
                     {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
const toBrowser = chrome.stdio[3];
let buffer = '', lastId = 0;
const waiting = new Map();
chrome.stdio[4].on('data', (d) => {
  buffer += d.toString();
  for (let end; (end = buffer.indexOf('\0')) >= 0; buffer = buffer.slice(end + 1)) {
    const msg = JSON.parse(buffer.slice(0, end));
    if (waiting.has(msg.id)) waiting.get(msg.id)(msg), waiting.delete(msg.id);
  }
});
const send = (method, params = {}, sessionId) => new Promise((resolve) => {
  const msg = {id: ++lastId, method, params, sessionId};
  waiting.set(msg.id, resolve);
  toBrowser.write(JSON.stringify(msg) + '\0');
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

(async () => {
  const target = (await send('Target.getTargets')).result.targetInfos.find((t) => t.type === 'page');
  const session = (await send('Target.attachToTarget', {targetId: target.targetId, flatten: true})).result.sessionId;
  const evaluate = async (e) => (await send('Runtime.evaluate', {expression: e, returnByValue: true}, session)).result.result.value;
  await send('Page.navigate', {url: page}, session);
  const times = [];
  for (let r = 0; r < runs; r++) {
    let ms = null;
    for (let k = 0; k < 1500 && ms == null; k++) {
      await sleep(20);
      ms = await evaluate('document.body && document.body.getAttribute("data-run-ms")');
    }
    times.push(+ms);
    await evaluate('document.body.removeAttribute("data-run-ms")');
    if (r + 1 < runs) await evaluate('document.getElementById("run").click()');
  }
  const rest = times.slice(1).sort((a, b) => a - b);
  console.log(`${example}: first run ${times[0]} ms; then ${rest.join(' ')} ms; median ${rest[rest.length >> 1]} ms`);
  chrome.kill();
  process.exit(0);
})();
