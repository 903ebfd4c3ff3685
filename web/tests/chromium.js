// Opening the page (build/web/index.html, or KO_WEB_DIR) in chromium-headless-shell (or
// KO_CHROMIUM), with WebGL2 on SwiftShader, for the page tests.
'use strict';
const {execFileSync, spawn} = require('child_process');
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

// The page at the address, in a chromium-headless-shell of its own driven through its
// DevTools pipe in real time (--dump-dom's virtual time would measure nothing). Every
// dialog the page opens is noted and dismissed. The session's calls:
//   evaluate(expression)        the value of an expression in the page
//   waitFor(expression, ms)     polls until the expression is truthy; its value, or null
//   setFiles(selector, paths)   picks files in a file input, as the user would
//   rendererPeakKb()            the most memory the page's processes have held at once
//   dialogs                     the messages of the dialogs the page opened
//   errors                      the exceptions the page did not catch
//   close()
async function openPage(hash) {
  const chrome = spawn(chromium, ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                                  '--remote-debugging-pipe', 'about:blank'],
                       {stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe']});
  const toBrowser = chrome.stdio[3];
  let buffer = '', lastId = 0;
  const waiting = new Map();
  const dialogs = [];
  const errors = [];
  let loaded = null;
  let session = null;
  const send = (method, params = {}, sessionId) => new Promise((resolve) => {
    const msg = {id: ++lastId, method, params, sessionId};
    waiting.set(msg.id, resolve);
    toBrowser.write(JSON.stringify(msg) + '\0');
  });
  chrome.stdio[4].on('data', (d) => {
    buffer += d.toString();
    for (let end; (end = buffer.indexOf('\0')) >= 0; buffer = buffer.slice(end + 1)) {
      const msg = JSON.parse(buffer.slice(0, end));
      if (waiting.has(msg.id)) {
        waiting.get(msg.id)(msg);
        waiting.delete(msg.id);
      } else if (msg.method === 'Page.loadEventFired') {
        if (loaded) loaded();
      } else if (msg.method === 'Runtime.exceptionThrown') {
        const d = msg.params.exceptionDetails;
        errors.push((d.exception && d.exception.description) || d.text);
      } else if (msg.method === 'Page.javascriptDialogOpening') {
        dialogs.push(msg.params.message);
        send('Page.handleJavaScriptDialog', {accept: false}, msg.sessionId);
      }
    }
  });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const target = (await send('Target.getTargets')).result.targetInfos.find((t) => t.type === 'page');
  session = (await send('Target.attachToTarget', {targetId: target.targetId, flatten: true})).result.sessionId;
  await send('Page.enable', {}, session);
  await send('Runtime.enable', {}, session);
  const evaluate = async (expression) => {
    const r = (await send('Runtime.evaluate', {expression, returnByValue: true}, session)).result;
    if (r.exceptionDetails) throw new Error(expression + ': ' + r.exceptionDetails.text);
    return r.result.value;
  };
  const waitFor = async (expression, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      // Until the page has what the expression asks for, it may throw.
      const v = await evaluate(expression).catch(() => null);
      if (v) return v;
    }
    return null;
  };
  const setFiles = async (selector, files) => {
    const root = (await send('DOM.getDocument', {}, session)).result.root.nodeId;
    const nodeId = (await send('DOM.querySelector', {nodeId: root, selector}, session)).result.nodeId;
    await send('DOM.setFileInputFiles', {nodeId, files}, session);
  };
  // The processes chromium started, by their command lines, and their peak resident memory.
  const rendererPeakKb = () => {
    const parent = new Map();
    for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
      try {
        const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
        parent.set(+pid, +stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      } catch (e) { /* gone */ }
    }
    const ours = (pid) => pid === chrome.pid || (parent.has(pid) && pid > 1 && ours(parent.get(pid)));
    let kb = 0;
    for (const pid of parent.keys()) {
      if (pid === chrome.pid || !ours(pid)) continue;
      try {
        if (!/--type=renderer/.test(fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8'))) continue;
        kb += +/VmHWM:\s*(\d+)/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'))[1];
      } catch (e) { /* gone */ }
    }
    return kb;
  };
  const load = new Promise((resolve) => { loaded = resolve; });
  await send('Page.navigate', {url: pageUrl(hash)}, session);
  await load;
  return {evaluate, waitFor, setFiles, rendererPeakKb, dialogs, errors, close: () => chrome.kill()};
}

module.exports = {dumpDom, screenshot, openPage, webDir};
