// Opening the page (build/web/index.html, or KO_WEB_DIR) in chromium-headless-shell (or
// KO_CHROMIUM), with WebGL2 on SwiftShader, for the page tests.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');

const webDir = process.env.KO_WEB_DIR || path.join(__dirname, '..', '..', 'build', 'web');
const chromium = process.env.KO_CHROMIUM || 'chromium-headless-shell';

function pageUrl(hash) {
  return url.pathToFileURL(path.join(webDir, 'index.html')).href + '#' + hash;
}

function run(args) {
  return execFileSync(chromium, ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                                 '--virtual-time-budget=30000', '--hide-scrollbars', ...args],
                      {encoding: 'utf8', maxBuffer: 256 << 20, stdio: ['ignore', 'pipe', 'ignore']});
}

// The page's DOM once it has run what the address says.
function dumpDom(hash) {
  return run(['--dump-dom', pageUrl(hash)]);
}

// A screenshot of w x h pixels, as PNG bytes.
function screenshot(hash, w, h) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ko-page-'));
  const file = path.join(dir, 'shot.png');
  try {
    run(['--window-size=' + w + ',' + h, '--screenshot=' + file, pageUrl(hash)]);
    return fs.readFileSync(file);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

module.exports = {dumpDom, screenshot, webDir};
