// SPDX-License-Identifier: MIT
// index.html?check: the page checks itself. Loaded before the program, with the oracle the
// desktop builds' tests judge with (check-oracle.js, compiled for the page), it watches the WebGL
// context the program draws with, copies chosen frames as they are drawn, judges each against
// the exact picture at its frame's angle as it comes (the first that differs ends the check),
// and shows in the page the WebGL renderer, the verdict, and for a difference the frame seen
// beside the exact one, with the first pixel off marked.
// A browser without WebGL, or a context lost before every frame is judged, is said to have made
// the check impossible: it never reports "exact" on no frames. window.spinCheck holds the
// outcome for the browser tests: {status: 'exact' | 'not exact' | 'could not check', text}.
(function () {
  'use strict';
  var frames = 0, captures = {}, wanted = null, gl = null, finished = false;
  // The oracle module, made at once (its wasm inside it): some releases of the toolchain give it
  // as it is, others as a promise of it.
  var oracle = Promise.resolve(createSpinOracle());

  function panel() {
    var section = document.getElementById('check');
    if (!section) {
      section = document.createElement('section');
      section.id = 'check';
      section.setAttribute('aria-live', 'polite');
      document.body.appendChild(section);
    }
    return section;
  }

  function say(text) {
    var line = document.createElement('p');
    line.textContent = text;
    panel().appendChild(line);
  }

  function finish(status, text) {
    if (finished) return;
    finished = true;
    window.spinCheck = { status: status, text: text };
    say(text);
  }

  // A picture read back from WebGL (bottom row first) on a canvas of its own, upright, with a
  // ring around one pixel.
  function picture(title, rgba, width, height, mark) {
    var figure = document.createElement('figure');
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d');
    var image = context.createImageData(width, height);
    for (var y = 0; y < height; y++)
      image.data.set(rgba.subarray((height - 1 - y) * width * 4, (height - y) * width * 4),
                     y * width * 4);
    context.putImageData(image, 0, 0);
    if (mark) {
      context.strokeStyle = '#ff00ff';
      context.lineWidth = 2;
      context.strokeRect(mark.x - 4, height - 1 - mark.y - 4, 9, 9);
    }
    var caption = document.createElement('figcaption');
    caption.textContent = title;
    figure.appendChild(canvas);
    figure.appendChild(caption);
    return figure;
  }

  // The renderer and version, once, before the first verdict on a frame.
  var named = false;
  function nameRenderer() {
    if (named) return;
    named = true;
    var renderer = gl.getParameter(gl.RENDERER), version = gl.getParameter(gl.VERSION);
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    if (info) renderer = gl.getParameter(info.UNMASKED_RENDERER_WEBGL) + ' (' + renderer + ')';
    say('WebGL renderer: ' + renderer);
    say('WebGL version: ' + version);
  }

  // One captured frame against the exact picture at its angle. The first that differs ends the
  // check there, with both pictures; once every wanted frame is judged exact, so is the check.
  var judged = 0;
  function judge(module, k) {
    if (finished) return;
    nameRenderer();
    var frame = captures[k], bytes = frame.pixels.length, at = module._malloc(bytes);
    module.HEAPU8.set(frame.pixels, at);
    var v = frame.viewport;
    var exact = module._spinJudge(at, frame.width, frame.height, v[0], v[1], v[2], v[3], k);
    module._free(at);
    if (!exact) {
      var report = module.UTF8ToString(module._spinReport());
      var expected = module.HEAPU8.slice(module._spinExpected(),
                                         module._spinExpected() + bytes);
      var mark = { x: module._spinFirstOffX(), y: module._spinFirstOffY() };
      var pair = document.createElement('div');
      pair.className = 'pictures';
      pair.appendChild(picture('frame ' + k + ', as drawn', frame.pixels, frame.width,
                               frame.height, mark.x >= 0 ? mark : null));
      pair.appendChild(picture('frame ' + k + ', exact', expected, frame.width, frame.height,
                               mark.x >= 0 ? mark : null));
      panel().appendChild(pair);
      finish('not exact', 'frame ' + k + ' is not drawn exactly: ' + report);
      return;
    }
    captures[k].pixels = null;
    if (++judged === wanted.length)
      finish('exact', 'frames ' + wanted.join(', ') + ' drawn exactly');
  }

  // Copies a wanted frame's pixels right after it is drawn, in the same task, and judges it
  // after that task.
  function capture(drawing) {
    if (!wanted || wanted.indexOf(drawing) < 0 || captures[drawing]) return;
    var width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    var pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    captures[drawing] = {
      width: width, height: height, viewport: Array.from(gl.getParameter(gl.VIEWPORT)),
      pixels: pixels,
    };
    oracle.then(function (module) { judge(module, drawing); });
  }

  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type) {
    var context = getContext.apply(this, arguments);
    if (!context || gl || !/webgl/.test(type)) return context;
    gl = context;
    this.addEventListener('webglcontextlost', function () {
      finish('could not check', 'the check could not be made: the WebGL context was lost ' +
                                'before every frame was judged');
    });
    var drawing = -1, clear = gl.clear.bind(gl);
    gl.clear = function (mask) {
      if (mask & gl.COLOR_BUFFER_BIT) drawing = frames++;
      return clear(mask);
    };
    ['drawArrays', 'drawElements'].forEach(function (name) {
      var draw = gl[name].bind(gl);
      gl[name] = function () {
        var result = draw.apply(null, arguments);
        capture(drawing);
        return result;
      };
    });
    return context;
  };

  // The frames to judge: the first the square is turned in, a quarter turn and a whole turn,
  // as the oracle counts them.
  oracle.then(function (module) {
    wanted = [1, module._spinQuarterTurn(), module._spinFullTurn()];
    if (frames > 1)
      finish('could not check', 'the check could not be made: the program drew before the ' +
                                'check was ready');
  });

  // The program ends (status 1) where there is no WebGL, or it never draws.
  var ended = Module.onExit;
  Module.onExit = function (status) {
    if (status !== 0)
      finish('could not check', 'the check could not be made: the program ended with status ' +
                                status + ' before drawing its frames');
    if (ended) ended(status);
  };
  setTimeout(function () {
    finish('could not check', 'the check could not be made: not every frame was drawn within ' +
                              '30 seconds (' + frames + ' were)');
  }, 30000);
})();
