// The playground: a script editor, the examples, Run, the lines the objects emit, and the
// pictures "render" draws. Every run gets a fresh module instance, as every kohost run is
// a fresh process: plug-ins load (and print their banners) anew, shared stores and the
// random generator start over. The WebAssembly is compiled once, for every run.
(function () {
  'use strict';

  var $ = function (id) { return document.getElementById(id); };
  var examples = window.KO_EXAMPLES || [];
  var shippedImages = window.KO_IMAGES || {};
  var userImages = {};        // name -> bytes, picked by the user
  var frames = [];            // what the page keeps of the pictures the last run rendered
  var picturesMade = 0;       // how many it rendered
  var shown = -1;
  var playing = null;
  var running = false;
  var canvas = $('view');
  var compiled = null;        // the promise of the compiled module

  function bytesOf(base64) {
    var bin = atob(base64);
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  // The address's parameters. One that cannot be decoded (a bad %-escape) is left out,
  // its name as written added to `unread` when given.
  function hashParams(unread) {
    var out = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (kv) {
      var i = kv.indexOf('=');
      if (i <= 0) return;
      try {
        out[decodeURIComponent(kv.slice(0, i))] = decodeURIComponent(kv.slice(i + 1));
      } catch (e) {
        if (unread) unread.push(kv.slice(0, i));
      }
    });
    return out;
  }

  // Said after what the status line says of a run: parameters of the address left out.
  var addressNote = '';

  function setStatus(text, failed) {
    $('status').textContent = text;
    $('status').className = failed ? 'failed' : '';
  }

  // --- Output: a run's lines as they come, each a list of [stream, text] pieces (stream 2:
  // a mistake). Of a long output the page keeps the first KEEP_HEAD lines and the last
  // KEEP_TAIL, and counts the ones between: a million lines would freeze the tab.

  var KEEP_HEAD = 1000, KEEP_TAIL = 1000;

  function Output() {
    this.head = [];
    this.tail = [];         // a ring of the last lines, the oldest at tailAt
    this.tailAt = 0;
    this.line = [];         // the line being written
    this.lines = 0;         // lines written
  }
  Output.prototype.write = function (stream, text) {
    for (var from = 0; from < text.length;) {
      var nl = text.indexOf('\n', from);
      var end = nl < 0 ? text.length : nl + 1;
      this.line.push([stream, text.slice(from, end)]);
      from = end;
      if (nl >= 0) this.endLine();
    }
  };
  Output.prototype.endLine = function () {
    if (this.head.length < KEEP_HEAD) {
      this.head.push(this.line);
    } else if (this.tail.length < KEEP_TAIL) {
      this.tail.push(this.line);
    } else {
      this.tail[this.tailAt] = this.line;
      this.tailAt = (this.tailAt + 1) % KEEP_TAIL;
    }
    this.line = [];
    this.lines++;
  };
  // The lines kept, in order (the last perhaps without its end), and how many were not.
  Output.prototype.finish = function () {
    if (this.line.length) this.endLine();
    var tail = this.tail.slice(this.tailAt).concat(this.tail.slice(0, this.tailAt));
    return {head: this.head, tail: tail, lines: this.lines, leftOut: this.lines - this.head.length - tail.length};
  };

  function showOutput(kept) {
    var out = $('out');
    out.textContent = '';
    var frag = document.createDocumentFragment();
    var plain = '';
    var flush = function () {
      if (plain) frag.appendChild(document.createTextNode(plain));
      plain = '';
    };
    var put = function (lines) {
      lines.forEach(function (line) {
        line.forEach(function (c) {
          if (c[0] !== 2) {
            plain += c[1];
            return;
          }
          flush();
          var span = document.createElement('span');
          span.className = 'mistake';
          span.textContent = c[1];
          frag.appendChild(span);
        });
      });
      flush();
    };
    put(kept.head);
    if (kept.leftOut > 0) {
      var gap = document.createElement('span');
      gap.className = 'left-out';
      gap.textContent = '… ' + kept.leftOut + ' lines left out …\n';
      frag.appendChild(gap);
    }
    put(kept.tail);
    out.appendChild(frag);
  }

  // --- Pictures: the canvas holds the last one the run drew; the others are put back on it
  // from their pixels. What a run keeps of them is bounded: the newest whole as long as
  // they fit in KEEP_WHOLE bytes (the last one always), older ones shrunk to at most
  // THUMB_SIDE pixels a side, and those as long as they fit in KEEP_SMALL bytes; older
  // ones still are dropped. Forty pictures of 4096 x 4096 would take 2 GB whole.

  var KEEP_WHOLE = 128 << 20, KEEP_SMALL = 32 << 20, THUMB_SIDE = 256;

  function Pictures() {
    this.kept = [];        // {name, w, h, rgb, number, whole: [w, h] when shrunk}
    this.wholeBytes = 0;
    this.smallBytes = 0;
    this.made = 0;
    this.shrunk = 0;
    this.dropped = 0;
  }
  Pictures.prototype.add = function (name, w, h, rgb) {
    this.kept.push({name: name, w: w, h: h, rgb: rgb, number: ++this.made});
    this.wholeBytes += rgb.length;
    // The oldest whole ones are shrunk first, then the oldest small ones dropped.
    for (var i = 0; this.wholeBytes > KEEP_WHOLE && i < this.kept.length - 1; i++) {
      var f = this.kept[i];
      if (f.whole) continue;
      this.wholeBytes -= f.rgb.length;
      shrink(f);
      this.smallBytes += f.rgb.length;
      this.shrunk++;
    }
    while (this.smallBytes > KEEP_SMALL && this.kept[0].whole) {
      this.smallBytes -= this.kept.shift().rgb.length;
      this.shrunk--;
      this.dropped++;
    }
  };

  function pictureCount(n) {
    return n + (n === 1 ? ' earlier picture' : ' earlier pictures');
  }

  // A picture made smaller by a whole factor, each pixel the mean of the ones it covers.
  function shrink(f) {
    var k = Math.ceil(Math.max(f.w, f.h) / THUMB_SIDE);
    var w = Math.ceil(f.w / k), h = Math.ceil(f.h / k);
    var sum = new Float64Array(w * h * 3), count = new Uint32Array(w * h);
    for (var y = 0; y < f.h; y++) {
      var row = Math.floor(y / k) * w;
      for (var x = 0; x < f.w; x++) {
        var d = row + Math.floor(x / k), s = (y * f.w + x) * 3;
        sum[d * 3] += f.rgb[s];
        sum[d * 3 + 1] += f.rgb[s + 1];
        sum[d * 3 + 2] += f.rgb[s + 2];
        count[d]++;
      }
    }
    var rgb = new Uint8Array(w * h * 3);
    for (var i = 0; i < w * h * 3; i++) rgb[i] = Math.round(sum[i] / count[(i / 3) | 0]);
    f.whole = [f.w, f.h];
    f.w = w;
    f.h = h;
    f.rgb = rgb;
  }

  var blitter = null;

  function drawFrame(f) {
    var gl = canvas.getContext('webgl2');
    if (!gl) return;
    // Setting a canvas's size, even to the one it has, starts a new drawing buffer.
    if (canvas.width !== f.w) canvas.width = f.w;
    if (canvas.height !== f.h) canvas.height = f.h;
    if (!blitter) {
      var vs = '#version 300 es\nout vec2 uv;\nvoid main() {\n' +
               '  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);\n' +
               '  uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);\n  gl_Position = vec4(p, 0.0, 1.0);\n}\n';
      var fs = '#version 300 es\nprecision mediump float;\nin vec2 uv;\nuniform sampler2D t;\nout vec4 c;\n' +
               'void main() { c = vec4(texture(t, uv).rgb, 1.0); }\n';
      var prog = gl.createProgram();
      [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]].forEach(function (s) {
        var sh = gl.createShader(s[0]);
        gl.shaderSource(sh, s[1]);
        gl.compileShader(sh);
        gl.attachShader(prog, sh);
      });
      gl.linkProgram(prog);
      blitter = {gl: gl, prog: prog, tex: gl.createTexture()};
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, f.w, f.h);
    [gl.DEPTH_TEST, gl.BLEND, gl.CULL_FACE, gl.SCISSOR_TEST].forEach(function (c) { gl.disable(c); });
    gl.useProgram(blitter.prog);
    gl.bindVertexArray(null);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, blitter.tex);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB8, f.w, f.h, 0, gl.RGB, gl.UNSIGNED_BYTE, f.rgb);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.uniform1i(gl.getUniformLocation(blitter.prog, 't'), 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  function showFrame(i, redraw) {
    if (!frames.length) return;
    shown = (i + frames.length) % frames.length;
    if (redraw) drawFrame(frames[shown]);
    var f = frames[shown];
    $('frame-name').textContent = f.name + (f.whole ? '  (' + f.whole[0] + ' x ' + f.whole[1] + ', kept at ' + f.w +
                                                      ' x ' + f.h + ')' : '') +
                                  (picturesMade > 1 ? '  (' + f.number + ' of ' + picturesMade + ')' : '');
  }

  function stopPlaying() {
    if (playing) clearInterval(playing);
    playing = null;
    $('play').textContent = '▶';
  }

  function startPlaying() {
    stopPlaying();
    if (frames.length < 2) return;
    playing = setInterval(function () { showFrame(shown + 1, true); }, 900);
    $('play').textContent = '❚❚';
  }

  function presentFrames() {
    stopPlaying();
    $('picture').className = frames.length ? 'shown' : '';
    ['prev', 'play', 'next'].forEach(function (id) { $(id).style.display = frames.length > 1 ? '' : 'none'; });
    if (!frames.length) return;
    // The canvas shows the last picture drawn; with several, they take turns, unless the
    // address asks for one (#...&frame=N) that is still kept.
    var n = parseInt(hashParams().frame, 10);
    for (var i = 0; i < frames.length; i++) {
      if (frames[i].number === n) {
        showFrame(i, i !== frames.length - 1);
        return;
      }
    }
    showFrame(frames.length - 1, false);
    startPlaying();
  }

  function savePicture() {
    if (shown < 0) return;
    var name = frames[shown].name.replace(/^.*\//, '') || 'picture.png';
    if (!/\.png$/i.test(name)) name += '.png';
    canvas.toBlob(function (blob) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    }, 'image/png');
  }

  // --- Running

  // Emscripten's hook for making the instance: from the module compiled at the first run.
  function instantiate(imports, receive) {
    if (!compiled) compiled = WebAssembly.compile(bytesOf(window.KO_WASM));
    compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
    }).catch(function (e) {
      setStatus('the module cannot start: ' + e, true);
      running = false;
    });
    return {};
  }

  function run() {
    if (running) return;
    running = true;
    stopPlaying();
    var started = performance.now();
    var text = $('script').value;
    var output = new Output();
    var pictures = new Pictures();
    setStatus('running…');
    // The run is over, whatever happened: the next Run runs.
    var ended = function (status, failed, ms) {
      setStatus(status, failed);
      if (ms !== undefined) document.body.setAttribute('data-run-ms', ms.toFixed(1));
      document.body.setAttribute('data-ran', 'yes');
      running = false;
    };
    KoModule({
      instantiateWasm: instantiate,
      canvas: canvas,
      print: function (t) { console.log(t); },
      printErr: function (t) { console.warn(t); },
      // Standard input is at its end: emscripten would otherwise ask with the browser's
      // input dialog.
      stdin: function () { return null; },
      koOutput: function (stream, t) { output.write(stream, t); },
      koWritePng: function (name, w, h, rgb) { pictures.add(name, w, h, rgb); return true; },
    }).then(function (m) {
      var exit, broke = null;
      try {
        var put = function (name, bytes) { m.FS.writeFile(name, bytes); };
        Object.keys(shippedImages).forEach(function (n) { put(n, bytesOf(shippedImages[n])); });
        Object.keys(userImages).forEach(function (n) { put(n, userImages[n]); });
        var size = m.lengthBytesUTF8(text);
        var ptr = m._malloc(size + 1);
        m.stringToUTF8(text, ptr, size + 1);
        exit = m._ko_page_run(ptr, size);
      } catch (e) {
        // The engine gave up (out of memory, say): what came before stays on show.
        broke = e;
      }
      try {
        var kept = output.finish();
        showOutput(kept);
        var ms = performance.now() - started;
        frames = pictures.kept;
        picturesMade = pictures.made;
        presentFrames();
        var notes = (kept.leftOut ? ' · the first ' + kept.head.length + ' and the last ' + kept.tail.length + ' shown' : '') +
                    (pictures.shrunk ? ' · ' + pictureCount(pictures.shrunk) + ' kept small' : '') +
                    (pictures.dropped ? ' · ' + pictureCount(pictures.dropped) + ' dropped' : '') + addressNote;
        if (broke) ended('the run broke off after ' + kept.lines + ' lines: ' + broke + notes, true, ms);
        else ended(kept.lines + ' lines in ' + ms.toFixed(0) + ' ms' + (exit ? ' · the script has mistakes' : '') + notes,
                   exit !== 0, ms);
      } catch (e) {
        ended('the page could not show the run: ' + e, true);
      }
    }, function (e) {
      ended('the module failed: ' + e, true);
    });
  }

  // --- Examples and images

  function loadExample(name, runIt) {
    for (var i = 0; i < examples.length; i++) {
      if (examples[i].name === name) {
        $('script').value = examples[i].script;
        $('example').value = name;
        if (runIt) run();
        return true;
      }
    }
    return false;
  }

  examples.forEach(function (e) {
    var o = document.createElement('option');
    o.value = o.textContent = e.name;
    $('example').appendChild(o);
  });

  function listImages() {
    var names = Object.keys(shippedImages).concat(Object.keys(userImages).filter(function (n) { return !shippedImages[n]; }));
    $('image-names').textContent = names.length ? names.join(' ') : '';
  }

  $('images').addEventListener('change', function () {
    var files = Array.prototype.slice.call(this.files);
    var left = files.length;
    files.forEach(function (f) {
      var r = new FileReader();
      r.onload = function () {
        userImages[f.name] = new Uint8Array(r.result);
        if (--left === 0) listImages();
      };
      r.readAsArrayBuffer(f);
    });
  });

  $('example').addEventListener('change', function () {
    history.replaceState(null, '', '#example=' + encodeURIComponent(this.value));
    loadExample(this.value, true);
  });
  $('run').addEventListener('click', run);
  $('script').addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      run();
    }
  });
  $('prev').addEventListener('click', function () { stopPlaying(); showFrame(shown - 1, true); });
  $('next').addEventListener('click', function () { stopPlaying(); showFrame(shown + 1, true); });
  $('play').addEventListener('click', function () { if (playing) stopPlaying(); else startPlaying(); });
  $('save').addEventListener('click', savePicture);

  // What the address asks for: #example=NAME or #script=TEXT (URL-encoded) loads and runs
  // it, &view=canvas shows the picture alone, &frame=N one picture of several.
  function follow(first) {
    var unread = [];
    var params = hashParams(unread);
    addressNote = unread.length ? ' · left out of the address, undecodable: ' +
                                  unread.map(function (n) { return n.length > 40 ? n.slice(0, 40) + '…' : n; }).join(', ')
                                : '';
    if (addressNote && !running) setStatus(addressNote.slice(3), true);
    document.body.className = params.view === 'canvas' ? 'canvas-only' : '';
    if (params.script !== undefined) {
      $('script').value = params.script;
      run();
    } else if (params.example) {
      if (!loadExample(params.example, true)) setStatus('there is no example "' + params.example + '"', true);
    } else if (first && examples.length) {
      loadExample(examples[0].name, false);
    }
  }

  listImages();
  window.addEventListener('hashchange', function () { follow(false); });
  follow(true);
})();
