// How far a picture is from a reference: where each shows something (a pixel brighter
// than the black background), how much of it lies within a pixel of something in the
// other, and how far their colours are apart where both show something.
'use strict';
const png = require('./png.js');

const kLit = 24;  // a channel above this is not background

function lit(im, x, y) {
  const i = (y * im.width + x) * 3;
  return im.rgb[i] > kLit || im.rgb[i + 1] > kLit || im.rgb[i + 2] > kLit;
}

function near(im, x, y) {
  for (let dy = -1; dy <= 1; dy++)
    for (let dx = -1; dx <= 1; dx++) {
      const xx = x + dx, yy = y + dy;
      if (xx >= 0 && yy >= 0 && xx < im.width && yy < im.height && lit(im, xx, yy)) return true;
    }
  return false;
}

// {covered: share of a's lit pixels with a lit pixel of b within one pixel, and the same
// the other way (the smaller of the two), colour: mean absolute channel difference where
// both are lit, lit: a's lit pixels}
function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error('the pictures differ in size');
  let litA = 0, litB = 0, nearA = 0, nearB = 0, both = 0, diff = 0;
  for (let y = 0; y < a.height; y++)
    for (let x = 0; x < a.width; x++) {
      const la = lit(a, x, y), lb = lit(b, x, y);
      if (la) { litA++; if (near(b, x, y)) nearA++; }
      if (lb) { litB++; if (near(a, x, y)) nearB++; }
      if (la && lb) {
        both++;
        const i = (y * a.width + x) * 3;
        for (let k = 0; k < 3; k++) diff += Math.abs(a.rgb[i + k] - b.rgb[i + k]);
      }
    }
  return {covered: Math.min(litA ? nearA / litA : 1, litB ? nearB / litB : 1),
          colour: both ? diff / (both * 3) : 0, lit: litA, litOther: litB};
}

// Part of a picture: w x h from (x, y).
function crop(im, x0, y0, w, h) {
  const rgb = new Uint8Array(w * h * 3);
  for (let y = 0; y < h; y++)
    rgb.set(im.rgb.subarray(((y0 + y) * im.width + x0) * 3, ((y0 + y) * im.width + x0 + w) * 3), y * w * 3);
  return {width: w, height: h, rgb};
}

module.exports = {compare, crop, read: png.read};
