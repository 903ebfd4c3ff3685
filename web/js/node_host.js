// kohost.js under node: what the module needs from node beyond emscripten's own file
// access. "render FILE.png" writes a PNG file, as kohost does.
Module['koWritePng'] = function (path, w, h, rgb) {
  var zlib = require('zlib');
  var fs = require('fs');
  var crcTable = [];
  for (var n = 0; n < 256; n++) {
    var c = n;
    for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  function crc32(bytes) {
    var c = 0xffffffff;
    for (var i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    var out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    Buffer.from(data).copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  }
  var header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  var raw = Buffer.alloc(h * (w * 3 + 1));
  for (var y = 0; y < h; y++) Buffer.from(rgb.buffer, rgb.byteOffset + y * w * 3, w * 3).copy(raw, y * (w * 3 + 1) + 1);
  var png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                           chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
  try {
    fs.writeFileSync(path, png);
    return true;
  } catch (e) {
    return false;
  }
};

// Emscripten's direct file access reads every opened file at its own position, which a
// pipe or a terminal refuses (a script given as <(...) or /dev/stdin): those read on from
// where they are.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  var open = FS.open;
  FS.open = function () {
    var stream = open.apply(this, arguments);
    try {
      if (!require('fs').fstatSync(stream.nfd).isFile()) stream.seekable = false;
    } catch (e) {
    }
    return stream;
  };
}]);
