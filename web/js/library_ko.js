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

  // A WebGL2 context on Module.canvas, registered with emscripten's GL; 0 when there is
  // no canvas (node) or no WebGL2. The drawing buffer is kept between frames, so what was
  // rendered stays on the canvas and can be read back.
  ko_web_gl_context__deps: ['$GL'],
  ko_web_gl_context: function () {
    var canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    var attrs = {alpha: false, depth: true, stencil: false, antialias: false, premultipliedAlpha: true,
                 preserveDrawingBuffer: true, majorVersion: 2, minorVersion: 0};
    var ctx = canvas.getContext('webgl2', attrs);
    if (!ctx) return 0;
    return GL.registerContext(ctx, attrs);
  },
  ko_web_canvas_size: function (w, h) {
    var canvas = Module['canvas'];
    if (!canvas) return 0;
    canvas.width = w;
    canvas.height = h;
    var gl = GL.currentContext && GL.currentContext.GLctx;
    return gl && gl.drawingBufferWidth == w && gl.drawingBufferHeight == h ? 1 : 0;
  },
});
