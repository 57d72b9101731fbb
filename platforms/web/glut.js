// SPDX-License-Identifier: MIT
// The GLUT calls the program makes, for a page: its window is the page's canvas (Module.canvas)
// with a WebGL 1 context drawn through gl.js, its title the page's. The main loop draws the first
// frame on an animation frame and then runs the idle function every 4 ms, as a desktop toolkit
// runs it whenever nothing else is pending. Keys come as the characters the user typed, whatever
// the keyboard's layout: Escape and Control+[ as 27, as on the desktop. Every call into the
// program goes through callUserCallback, as Emscripten asks of every event handler, so that one
// that ends the program ends it cleanly; a program that has ended is called no more. The canvas
// given another size is the window resized: the program's reshape function hears of it before
// the next frame.
//
// A lost WebGL context pauses the program: no frame is drawn until the browser gives it back,
// then gl.js rebuilds what it drew with and the loop goes on from the frame it had reached. A
// context not given back within a few seconds is gone for good: the page says so, as for a
// browser without WebGL, and the program ends with status 1.
mergeInto(LibraryManager.library, {
  $spinGLUT__deps: ['$spinGL', '$callUserCallback', '$getWasmTableEntry', 'emscripten_force_exit'],
  $spinGLUT: {
    width: 300,
    height: 150,
    displayFunc: 0,
    idleFunc: 0,
    reshapeFunc: 0,
    keyboardFunc: 0,
    started: false,
    lost: false,
    givingUp: 0,

    // Calls a function of the program's, unless it has ended.
    call: function(run) {
      if (!runtimeExited && !ABORT) callUserCallback(run);
    },

    // In place of the canvas, a line saying why there is nothing to show; and the console's.
    sayInstead: function(text, error) {
      var note = document.createElement('p');
      note.id = 'no-webgl';
      note.textContent = text;
      Module['canvas'].replaceWith(note);
      console.error('spinning-square: ' + error);
    },

    // Not while the context is lost (its event may be yet to come): the loop starts again when
    // it is given back.
    idle: function() {
      if (spinGLUT.lost || spinGL.gl.isContextLost() || !spinGLUT.idleFunc) return;
      // The window made another size (the canvas's, by a script of the page's): the program is
      // told, as a window system tells a toolkit, before the next frame.
      var canvas = Module['canvas'], w = canvas.width, h = canvas.height;
      if ((w != spinGLUT.width || h != spinGLUT.height) && spinGLUT.reshapeFunc) {
        spinGLUT.width = w;
        spinGLUT.height = h;
        spinGLUT.call(function() { {{{ makeDynCall('vii', 'spinGLUT.reshapeFunc') }}}(w, h); });
      }
      spinGLUT.call(function() { {{{ makeDynCall('v', 'spinGLUT.idleFunc') }}}(); });
      if (!runtimeExited && !ABORT) setTimeout(spinGLUT.idle, 4);
    },

    // The character a key types, as GLUT passes it: what the layout gives it, or the control
    // character a Control chord makes; nothing for a key that types none (arrows, F1, Shift).
    character: function(event) {
      if (event.key === 'Escape') return 27;
      if (event.key === 'Enter') return 13;
      if (event.key === 'Tab') return 9;
      if (event.key === 'Backspace') return 8;
      if (event.key === 'Delete') return 127;
      if (event.key.length !== 1) return -1;
      var code = event.key.charCodeAt(0);
      if (event.ctrlKey && code >= 64 && code < 128) return code & 31;
      return code < 256 ? code : -1;
    },

    onKeydown: function(event) {
      var key = spinGLUT.character(event);
      if (key < 0 || !spinGLUT.keyboardFunc) return;
      spinGLUT.call(function() {
        {{{ makeDynCall('viii', 'spinGLUT.keyboardFunc') }}}(key, 0, 0);
      });
    },

    // Paused, and ended with status 1 if it is not given back in time.
    pause: function() {
      if (spinGLUT.lost) return;
      spinGLUT.lost = true;
      spinGLUT.givingUp = setTimeout(function() {
        if (runtimeExited || ABORT) return;
        spinGLUT.sayInstead('This page lost its WebGL context, which the browser did not give back.',
                            'the WebGL context was lost for good; the program ends.');
        spinGLUT.call(function() { _emscripten_force_exit(1); });
      }, 3000);
    },

    watchContext: function(canvas) {
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        spinGLUT.pause();
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (!spinGLUT.lost || runtimeExited || ABORT) return;
        clearTimeout(spinGLUT.givingUp);
        spinGL.rebuild(spinGL.gl);
        spinGLUT.lost = false;
        spinGLUT.idle();
      });
    },
  },

  glutInit: function(argcp, argv) {},

  glutInitDisplayMode: function(mode) {},

  glutInitWindowSize__deps: ['$spinGLUT'],
  glutInitWindowSize: function(width, height) {
    spinGLUT.width = width;
    spinGLUT.height = height;
  },

  // The canvas at the window's size, with a context that draws exactly what is asked: no
  // antialiasing, no alpha to blend the page behind it, no depth or stencil the program does
  // not use. With none to be had, the page says so and the program ends with status 1, as
  // freeglut ends on a display with no GLX.
  glutCreateWindow__deps: ['$spinGLUT', '$spinGL', 'exit'],
  glutCreateWindow: function(title) {
    var end = title;
    while (HEAPU8[end]) end++;
    document.title = new TextDecoder().decode(HEAPU8.subarray(title, end));
    var canvas = Module['canvas'];
    canvas.width = spinGLUT.width;
    canvas.height = spinGLUT.height;
    var attributes = {alpha: false, depth: false, stencil: false, antialias: false};
    var gl = canvas.getContext('webgl', attributes);
    if (!gl) {
      spinGLUT.sayInstead('This page needs WebGL, which this browser could not provide, ' +
                          'so there is nothing to show.',
                          'no WebGL context could be created; the program ends.');
      _exit(1);
    }
    spinGL.rebuild(gl);
    spinGLUT.watchContext(canvas);
    // Lost before it could be watched (a browser may say so at once): the browser will not give
    // it back, having not been asked to.
    if (gl.isContextLost()) spinGLUT.pause();
    window.addEventListener('keydown', spinGLUT.onKeydown, true);
    return 1;
  },

  glutDisplayFunc__deps: ['$spinGLUT'],
  glutDisplayFunc: function(func) {
    spinGLUT.displayFunc = func;
  },

  glutIdleFunc__deps: ['$spinGLUT'],
  glutIdleFunc: function(func) {
    var idling = spinGLUT.idleFunc;
    spinGLUT.idleFunc = func;
    if (func && !idling && spinGLUT.started) setTimeout(spinGLUT.idle, 0);
  },

  glutReshapeFunc__deps: ['$spinGLUT'],
  glutReshapeFunc: function(func) {
    spinGLUT.reshapeFunc = func;
  },

  glutKeyboardFunc__deps: ['$spinGLUT'],
  glutKeyboardFunc: function(func) {
    spinGLUT.keyboardFunc = func;
  },

  glutSwapBuffers: function() {
    // WebGL shows what was drawn once the script hands the page back.
  },

  // The window's size to the program, then the first frame on an animation frame and the idle
  // passes after it; never returns, as a toolkit's main loop does not. The runtime is kept alive
  // for the loop.
  glutMainLoop__deps: ['$spinGLUT', '$runtimeKeepalivePush', 'emscripten_unwind_to_js_event_loop'],
  glutMainLoop: function() {
    runtimeKeepalivePush();
    spinGLUT.started = true;
    if (spinGLUT.reshapeFunc)
      {{{ makeDynCall('vii', 'spinGLUT.reshapeFunc') }}}(spinGLUT.width, spinGLUT.height);
    requestAnimationFrame(function() {
      if (spinGLUT.displayFunc && !spinGLUT.lost && !spinGL.gl.isContextLost())
        spinGLUT.call(function() { {{{ makeDynCall('v', 'spinGLUT.displayFunc') }}}(); });
      spinGLUT.idle();
    });
    _emscripten_unwind_to_js_event_loop();
  },
});
