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
  var frames = [];            // {name, w, h, rgb}: what the last run rendered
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

  function hashParams() {
    var out = {};
    location.hash.replace(/^#/, '').split('&').forEach(function (kv) {
      var i = kv.indexOf('=');
      if (i > 0) out[decodeURIComponent(kv.slice(0, i))] = decodeURIComponent(kv.slice(i + 1));
    });
    return out;
  }

  function setStatus(text, failed) {
    $('status').textContent = text;
    $('status').className = failed ? 'failed' : '';
  }

  // --- Output

  function showOutput(chunks) {
    var out = $('out');
    out.textContent = '';
    var frag = document.createDocumentFragment();
    chunks.forEach(function (c) {
      if (c[0] === 2) {
        var span = document.createElement('span');
        span.className = 'mistake';
        span.textContent = c[1];
        frag.appendChild(span);
      } else {
        frag.appendChild(document.createTextNode(c[1]));
      }
    });
    out.appendChild(frag);
  }

  // --- Pictures: the canvas holds the last one the run drew; the others are put back on it
  // from their pixels.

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
    $('frame-name').textContent = frames[shown].name + (frames.length > 1 ? '  (' + (shown + 1) + ' of ' + frames.length + ')' : '');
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
    // address asks for one (#...&frame=N).
    var n = parseInt(hashParams().frame, 10);
    if (n >= 1 && n <= frames.length) {
      showFrame(n - 1, n !== frames.length);
      return;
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
    var chunks = [];
    var rendered = [];
    setStatus('running…');
    KoModule({
      instantiateWasm: instantiate,
      canvas: canvas,
      print: function (t) { console.log(t); },
      printErr: function (t) { console.warn(t); },
      koOutput: function (stream, t) { chunks.push([stream, t]); },
      koWritePng: function (name, w, h, rgb) { rendered.push({name: name, w: w, h: h, rgb: rgb}); return true; },
    }).then(function (m) {
      var put = function (name, bytes) { m.FS.writeFile(name, bytes); };
      Object.keys(shippedImages).forEach(function (n) { put(n, bytesOf(shippedImages[n])); });
      Object.keys(userImages).forEach(function (n) { put(n, userImages[n]); });
      var size = m.lengthBytesUTF8(text);
      var ptr = m._malloc(size + 1);
      m.stringToUTF8(text, ptr, size + 1);
      var exit, broke = null;
      try {
        exit = m._ko_page_run(ptr, size);
      } catch (e) {
        // The engine gave up (out of memory, say): what came before stays on show.
        broke = e;
      }
      showOutput(chunks);
      var ms = performance.now() - started;
      frames = rendered;
      presentFrames();
      var lines = $('out').textContent.split('\n').length - 1;
      if (broke) setStatus('the run broke off after ' + lines + ' lines: ' + broke, true);
      else setStatus(lines + ' lines in ' + ms.toFixed(0) + ' ms' + (exit ? ' · the script has mistakes' : ''), exit !== 0);
      document.body.setAttribute('data-run-ms', ms.toFixed(1));
      document.body.setAttribute('data-ran', 'yes');
      running = false;
    }, function (e) {
      setStatus('the module failed: ' + e, true);
      running = false;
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
    var params = hashParams();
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
