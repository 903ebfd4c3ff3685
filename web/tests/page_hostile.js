#!/usr/bin/env node
// page_hostile.js CASE [KOHOST.js]: the page against what a hostile script or link does, in
// chromium-headless-shell driven through its DevTools pipe. The cases:
//   flood      one send fans out to a million lines: the page shows the first and the last
//              lines (those kohost.js prints) and how many it left out
//   devices    loading /dev/tty or /dev/stdin opens no dialog: an error line names the file
//   address    a parameter with a bad %-escape is named in the status line, the page works,
//              a run that renders ends and the next Run runs
//   pictures   forty renders of 4096 x 4096: the newest kept whole, the rest small, said so,
//              and the page's memory bounded
//   images     image files whose headers promise 16384 x 16384 pixels in a few bytes are
//              refused before the image is made
'use strict';
const {execFileSync} = require('child_process');
const path = require('path');
const {openPage} = require('./chromium.js');

const [what, kohostJs] = process.argv.slice(2);
let failures = 0;
const check = (ok, text) => {
  if (!ok) {
    console.log('FAIL: ' + text);
    failures++;
  }
};

// The page's output as text, its status line, and whether the run ended.
const OUT = 'document.getElementById("out").textContent';
const STATUS = 'document.getElementById("status").textContent';
const RAN = 'document.body.getAttribute("data-ran") === "yes"';

async function runScript(page, script) {
  await page.evaluate('document.body.removeAttribute("data-ran")');
  await page.evaluate('document.getElementById("script").value = ' + JSON.stringify(script) +
                      '; document.getElementById("run").click()');
  return page.waitFor(RAN, 120000);
}

const cases = {
  async flood() {
    // Two objects a level, each sending to both of the next: 2^21 deliveries wanted, stopped
    // by the budget of a million.
    const lines = [];
    for (let i = 1; i <= 21; i++) lines.push(`new a${i} ko-listfill 0`, `new b${i} ko-listfill 0`);
    for (let i = 1; i <= 20; i++) {
      for (const s of ['a', 'b']) lines.push(`connect ${s}${i} 0 a${i + 1} 0`, `connect ${s}${i} 0 b${i + 1} 0`);
    }
    lines.push('send a1 1 2', 'echo after');
    const script = lines.join('\n') + '\n';
    const whole = execFileSync('node', [kohostJs, '-'], {input: script, encoding: 'utf8', maxBuffer: 1 << 30})
                      .split('\n').slice(0, -1);
    check(whole.length > 1000000, `kohost.js printed only ${whole.length} lines`);
    const page = await openPage('');
    check(await runScript(page, script), 'the run did not end');
    const shown = (await page.evaluate(OUT)).split('\n').slice(0, -1);
    const want = whole.slice(0, 1000).concat([`… ${whole.length - 2000} lines left out …`], whole.slice(-1000));
    check(shown.length === want.length, `the page shows ${shown.length} lines, not ${want.length}`);
    const differ = want.findIndex((l, i) => shown[i] !== l);
    check(differ < 0, `line ${differ + 1} is "${shown[differ]}", not "${want[differ]}"`);
    const status = await page.evaluate(STATUS);
    check(status.startsWith(whole.length + ' lines in ') && status.includes('the first 1000 and the last 1000 shown'),
          'the status line says: ' + status);
    // And the page answers.
    check(await page.evaluate('1 + 1') === 2, 'the page does not answer');
    page.close();
  },

  async devices() {
    const page = await openPage('script=' + encodeURIComponent('matrix a load /dev/tty\nmatrix b load /dev/stdin\necho after\n'));
    check(await page.waitFor(RAN, 60000), 'the run did not end');
    check(page.dialogs.length === 0, 'the page opened dialogs: ' + JSON.stringify(page.dialogs));
    const out = await page.evaluate(OUT);
    const want = 'error: matrix a: "/dev/tty" is a device, not an image file\n' +
                 'error: matrix b: "/dev/stdin" is a device, not an image file\nafter\n';
    check(out.endsWith(want), 'the page printed: ' + out);
    page.close();
  },

  async address() {
    // A bad escape alone: the page still offers its examples, and says what it left out.
    let page = await openPage('frame=%');
    check(await page.waitFor('document.getElementById("script").value.length > 0', 30000),
          'the page did not load its first example');
    check(page.errors.length === 0, 'the page threw: ' + page.errors.join('; '));
    let status = await page.evaluate(STATUS);
    check(status === 'left out of the address, undecodable: frame', 'the status line says: ' + status);
    page.close();
    // With a run that renders: the run ends, frame ignored, and Run runs again.
    page = await openPage('example=flyover&frame=%E0%A4%A');
    check(await page.waitFor(RAN, 60000), 'the run that renders did not end');
    status = await page.evaluate(STATUS);
    check(/^\d+ lines in \d+ ms · left out of the address, undecodable: frame$/.test(status),
          'the status line says: ' + status);
    check(await page.evaluate('document.getElementById("frame-name").textContent') === 'frame4.png  (4 of 4)',
          'the picture shown is not the last one');
    await page.evaluate('document.body.removeAttribute("data-ran"); document.getElementById("run").click()');
    check(await page.waitFor(RAN, 60000), 'the next Run did not run');
    check(page.errors.length === 0, 'the page threw: ' + page.errors.join('; '));
    page.close();
    // A script that cannot be decoded is not run.
    page = await openPage('script=%ZZecho');
    status = await page.waitFor(STATUS, 30000);
    check(status === 'left out of the address, undecodable: script', 'the status line says: ' + status);
    check(await page.evaluate('document.body.getAttribute("data-ran")') === null, 'something ran');
    page.close();
  },

  async pictures() {
    const page = await openPage('');
    await page.waitFor('document.getElementById("script").value.length > 0', 30000);
    const before = page.rendererPeakKb();
    const script = Array.from({length: 40}, (_, i) => `render p${i + 1}.png 4096 4096`).join('\n') + '\n';
    check(await runScript(page, script), 'the run did not end');
    const grown = (page.rendererPeakKb() - before) / 1024;
    console.log(`the page's processes grew by ${grown.toFixed(0)} MB at most`);
    check(grown < 600, `the page's processes grew by ${grown.toFixed(0)} MB`);
    const status = await page.evaluate(STATUS);
    check(/^0 lines in \d+ ms · 38 earlier pictures kept small$/.test(status), 'the status line says: ' + status);
    // From the last picture back: two whole, then small ones, each named with its size.
    // Stepping stops the pictures taking turns (which may have moved on meanwhile on a busy
    // machine); then step to the last one.
    await page.evaluate('document.getElementById("next").click()');
    for (let i = 0; i < 40 && !(await page.evaluate('document.getElementById("frame-name").textContent')).endsWith('(40 of 40)'); i++)
      await page.evaluate('document.getElementById("prev").click()');
    const seen = [];
    for (let i = 0; i < 40; i++) {
      seen.push(await page.evaluate('var c = document.getElementById("view"); c.width + "x" + c.height + " " + ' +
                                    'document.getElementById("frame-name").textContent'));
      await page.evaluate('document.getElementById("prev").click()');
    }
    const want = Array.from({length: 40}, (_, i) => {
      const n = 40 - i;
      return n > 38 ? `4096x4096 p${n}.png  (${n} of 40)` : `256x256 p${n}.png  (4096 x 4096, kept at 256 x 256)  (${n} of 40)`;
    });
    for (let i = 0; i < 40; i++) check(seen[i] === want[i], `picture ${40 - i} shows as "${seen[i]}", not "${want[i]}"`);
    page.close();
  },

  async images() {
    const page = await openPage('');
    await page.waitFor('document.getElementById("script").value.length > 0', 30000);
    const images = path.join(__dirname, '..', '..', 'tests', 'images');
    await page.setFiles('#images', ['huge-header.png', 'huge-header.pgm'].map((f) => path.join(images, f)));
    check(await page.waitFor('document.getElementById("image-names").textContent.includes("huge-header.pgm")', 30000),
          'the images were not picked');
    // A first run makes what every run needs.
    check(await runScript(page, 'echo warm\n'), 'the first run did not end');
    const before = page.rendererPeakKb();
    check(await runScript(page, 'matrix a load huge-header.png\nmatrix b load huge-header.pgm\necho after\n'),
          'the run did not end');
    const grown = (page.rendererPeakKb() - before) / 1024;
    check(grown < 64, `the page's processes grew by ${grown.toFixed(0)} MB`);
    const out = await page.evaluate(OUT);
    check(out === 'error: matrix a: "huge-header.png" ends early\nerror: matrix b: "huge-header.pgm" ends early\nafter\n',
          'the page printed: ' + out);
    page.close();
  },
};

if (!cases[what]) {
  process.stderr.write('usage: page_hostile.js ' + Object.keys(cases).join('|') + ' [KOHOST.js]\n');
  process.exit(2);
}
cases[what]().then(() => {
  if (!failures) console.log(`page ${what}: as expected`);
  process.exit(failures ? 1 : 0);
}, (e) => {
  console.log('FAIL: ' + (e && e.stack || e));
  process.exit(1);
});
