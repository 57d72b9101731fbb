// SPDX-License-Identifier: MIT
// index.html?check: the page checks itself, as every check of the program checks it (the
// definition and every line are oracle/check.h's, through check-oracle.js). Loaded before the
// program, it watches the WebGL context the program draws with, copies the checked frames as they
// are drawn and judges each at the bits the context reports; then makes the window (the canvas)
// another size and judges the first frame drawn whole at it; then types Escape, which must end
// the program with status 0 in time. The first fault ends the check. It shows in the page the
// renderer, the verdict, and for a frame not exact the frame seen beside the exact one, with the
// first pixel off marked. window.spinCheck holds the outcome for the browser tests:
// {status: 'exact' | 'not exact' | 'could not check', text}.
(function () {
  'use strict';
  var frames = 0, captures = {}, wanted = null, gl = null, finished = false, judged = 0;
  var step = 'frames', resized = null, bits = null, escapeTimer = 0, oracle = null;
  // The oracle module, made at once (its wasm inside it): some releases of the toolchain give it
  // as it is, others as a promise of it.
  var ready = Promise.resolve(createSpinOracle()).then(function (module) {
    oracle = module;
    return module;
  });

  // The oracle's functions that take a text, given one.
  function withText(text, use) {
    var size = oracle.lengthBytesUTF8(text) + 1, at = oracle._malloc(size);
    oracle.stringToUTF8(text, at, size);
    var result = oracle.UTF8ToString(use(at));
    oracle._free(at);
    return result;
  }

  function panel() {
    var section = document.getElementById('check');
    if (!section) {
      section = document.createElement('section');
      section.id = 'check';
      section.setAttribute('aria-live', 'polite');
      // Light on the page's dark grey, as the page's own notes are.
      section.style.cssText = 'color:#ddd;font:14px/1.5 sans-serif;max-width:60em;margin:1em';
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
    clearTimeout(escapeTimer);
    window.spinCheck = { status: status, text: text };
    say(text);
  }

  function couldNotCheck(why) {
    ready.then(function () { finish('could not check', withText(why, oracle._spinCouldNotCheckLine)); });
  }

  // The first checked frame not yet judged: the one that never came, when the program stops.
  function neverDrawn(how) {
    var k = wanted ? wanted[Math.min(judged, wanted.length - 1)] : 1;
    if (step !== 'frames') k = resized ? resized.frame + 1 : wanted[wanted.length - 1] + 1;
    finish('not exact', withText(how, function (at) { return oracle._spinNeverDrawnLine(k, at); }));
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
    say(withText(renderer, oracle._spinRendererLine));
    say(withText(version, oracle._spinVersionLine));
  }

  // One captured frame against the exact picture at its angle and bits; false, and the check
  // ended with both pictures shown, if it is not exact.
  function exact(frame) {
    if (finished) return false;
    nameRenderer();
    var bytes = frame.pixels.length, at = oracle._malloc(bytes), v = frame.viewport;
    oracle.HEAPU8.set(frame.pixels, at);
    var same = oracle._spinJudge(at, frame.width, frame.height, v[0], v[1], v[2], v[3],
                                 frame.frame, bits[0], bits[1], bits[2]);
    oracle._free(at);
    if (same) return true;
    var line = oracle.UTF8ToString(oracle._spinNotExact());
    var expected = oracle.HEAPU8.slice(oracle._spinExpected(), oracle._spinExpected() + bytes);
    var mark = { x: oracle._spinFirstOffX(), y: oracle._spinFirstOffY() };
    var pair = document.createElement('div');
    pair.className = 'pictures';
    pair.appendChild(picture(oracle.UTF8ToString(oracle._spinSeenCaption(frame.frame)),
                             frame.pixels, frame.width, frame.height, mark.x >= 0 ? mark : null));
    pair.appendChild(picture(oracle.UTF8ToString(oracle._spinExpectedCaption(frame.frame)),
                             expected, frame.width, frame.height, mark.x >= 0 ? mark : null));
    panel().appendChild(pair);
    finish('not exact', line);
    return false;
  }

  // After the checked frames: the window another size; after the frame drawn at it: Escape,
  // which must end the program with status 0 in time.
  function next() {
    if (finished) return;
    if (step === 'frames' && judged === wanted.length) {
      step = 'resize';
      var canvas = gl.canvas;
      canvas.width = oracle._spinResizedWidth();
      canvas.height = oracle._spinResizedHeight();
    } else if (step === 'resize' && resized) {
      step = 'escape';
      escapeTimer = setTimeout(function () {
        finish('not exact', withText('was still running after ' + oracle._spinEscapeSeconds() +
                                     ' s', oracle._spinEscapeLine));
      }, oracle._spinEscapeSeconds() * 1000);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    }
  }

  // Copies a wanted frame's pixels right after it is drawn, in the same task, and judges it
  // after that task; likewise the first frame drawn whole at the size the window was given.
  function capture(drawing) {
    if (finished || !wanted) return;
    var width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    var viewport = Array.from(gl.getParameter(gl.VIEWPORT));
    if (step === 'frames' && (wanted.indexOf(drawing) < 0 || captures[drawing])) return;
    if (step === 'resize' && (resized || width !== oracle._spinResizedWidth() ||
                              height !== oracle._spinResizedHeight() || viewport[0] ||
                              viewport[1] || viewport[2] !== width || viewport[3] !== height))
      return;
    if (step === 'escape') return;
    if (!bits) bits = [gl.getParameter(gl.RED_BITS), gl.getParameter(gl.GREEN_BITS),
                       gl.getParameter(gl.BLUE_BITS)];
    var pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    var frame = { frame: drawing, width: width, height: height, viewport: viewport,
                  pixels: pixels };
    if (step === 'frames') captures[drawing] = frame;
    else resized = frame;
    var resizing = step === 'resize';
    setTimeout(function () {
      if (exact(frame)) {
        if (!resizing) ++judged;
        next();
      }
    }, 0);
  }

  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type) {
    var context = getContext.apply(this, arguments);
    if (!context || gl || !/webgl/.test(type)) return context;
    gl = context;
    this.addEventListener('webglcontextlost', function () {
      couldNotCheck('the WebGL context was lost before every frame was judged');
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

  // The frames to judge, as the oracle counts them.
  ready.then(function () {
    wanted = [];
    for (var i = 0; i < oracle._spinFrameCount(); i++) wanted.push(oracle._spinFrame(i));
    if (frames > 1)
      couldNotCheck('the program drew before the check was ready');
  });

  // How the program ended: after Escape, the verdict; before it, where there is no WebGL, or it
  // never drew, the check could not be made; after frames, a frame never drawn.
  var ended = Module.onExit;
  Module.onExit = function (status) {
    ready.then(function () {
      if (step === 'escape') {
        if (status === 0) finish('exact', oracle.UTF8ToString(oracle._spinExactLine(bits[0], bits[1], bits[2])));
        else finish('not exact', withText('exited with status ' + status, oracle._spinEscapeLine));
      } else if (frames === 0) {
        couldNotCheck('the program ended with status ' + status + ' before drawing its frames');
      } else {
        neverDrawn('exited with status ' + status);
      }
    });
    if (ended) ended(status);
  };
  // The program stopped by an error no one caught: it crashed.
  window.addEventListener('error', function (event) {
    ready.then(function () { if (step !== 'escape') neverDrawn('crashed (' + event.message + ')'); });
  });
  setTimeout(function () {
    if (!finished) ready.then(function () { neverDrawn('was still running but did not draw it in time'); });
  }, 30000);
})();
