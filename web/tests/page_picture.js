#!/usr/bin/env node
// page_picture.js EXAMPLE REFERENCE.png [FRAME]: a screenshot of the page showing only
// the canvas, after the example ran (its FRAME-th render, default the last), is to show
// what kohost's picture shows where it shows it: nearly every lit pixel of each has one of
// the other within a pixel, the same number of them within a few percent, and colours
// close where both are lit. Rasterisers differ in the last bit, so not bit for bit.
'use strict';
const fs = require('fs');
const {screenshot} = require('./chromium.js');
const {compare, crop, read} = require('./compare.js');

const [example, reference, frame] = process.argv.slice(2);
const ref = read(fs.readFileSync(reference));
let shot = read(screenshot('example=' + example + '&view=canvas' + (frame ? '&frame=' + frame : ''), ref.width,
                           ref.height));
shot = crop(shot, 0, 0, ref.width, ref.height);
const r = compare(shot, ref);
const litRatio = r.litOther ? r.lit / r.litOther : 0;
console.log(`${example}${frame ? ' frame ' + frame : ''}: covered ${r.covered.toFixed(4)}, ` +
            `colour difference ${r.colour.toFixed(2)}, lit ${r.lit} against ${r.litOther}`);
const ok = r.covered >= 0.98 && r.colour <= 8 && Math.abs(litRatio - 1) <= 0.03;
if (!ok) console.log('the canvas does not show what ' + reference + ' shows');
process.exit(ok ? 0 : 1);
