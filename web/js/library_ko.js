// What the module asks of its host environment (the page or node): where output lines
// and rendered pictures go. The host sets Module.koOutput and Module.koWritePng.
mergeInto(LibraryManager.library, {
  ko_web_output: function (stream, data, size) {
    var out = Module['koOutput'];
    if (out) out(stream, UTF8ToString(data, size));
  },
  ko_web_write_png: function (path, w, h, first, stride) {
    var write = Module['koWritePng'];
    if (!write) return 0;
    var rgb = new Uint8Array(w * h * 3);
    for (var y = 0; y < h; y++) {
      var row = first + y * stride;
      rgb.set(HEAPU8.subarray(row, row + w * 3), y * w * 3);
    }
    return write(UTF8ToString(path), w, h, rgb) ? 1 : 0;
  },
});
