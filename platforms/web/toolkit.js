// SPDX-License-Identifier: MIT
// Small fixes to Emscripten's GLUT emulation, most of them wrapping the emulation's own code:
// - the window's title becomes the page's title (the emulation does not give it to the page);
// - a page that cannot get a WebGL context says so, logs it once and ends the program with
//   status 1, as freeglut does on a display without GLX, rather than failing on every frame;
// - keys reach the program through callUserCallback, as Emscripten asks of every event handler,
//   so that a key handler that ends the program or unwinds to the event loop is not left as an
//   uncaught exception; a program that has ended gets no more keys;
// - a lost WebGL context is waited for, and the program starts again when it comes back;
// - the runtime's browser set-up, run when the context is made, is left out: it installs
//   decoders for preloaded image and audio files and follows pointer lock, and the program
//   preloads no files and never locks the pointer.
var createWindowInToolkit = LibraryManager.library.glutCreateWindow;
var toolkit = LibraryManager.library.$GLUT;
toolkit.onKeydownInToolkit = toolkit.onKeydown;
toolkit.onKeydown = function(event) {
  if (!runtimeExited) callUserCallback(function() { GLUT.onKeydownInToolkit(event); });
};

LibraryManager.library.$Browser.init = function() {};

mergeInto(LibraryManager.library, {
  // A GPU reset, a driver update or a mobile browser reclaiming memory takes the WebGL context
  // away (webglcontextlost), and the browser gives it back (webglcontextrestored) only to a page
  // that asks, by preventing the loss's default. Nothing can be drawn meanwhile, so the frame
  // loop stops. The emulation's state (its shaders, buffers and matrices) went with the context
  // and cannot be rebuilt, so when the context comes back the program starts again, by loading
  // the page afresh. A context not given back within a few seconds is gone for good: the page
  // says so, as for a browser without WebGL, and the program ends with status 1. While it waits
  // the runtime is kept alive, which the stopped frame loop no longer does.
  $watchContext__deps: ['$GLUT', '$callUserCallback', '$runtimeKeepalivePush',
                        'emscripten_force_exit'],
  $watchContext: function(canvas) {
    var givingUp;
    canvas.addEventListener('webglcontextlost', function(event) {
      event.preventDefault();
      runtimeKeepalivePush();
      GLUT.idleFunc = 0;
      GLUT.displayFunc = 0;
      givingUp = setTimeout(function() {
        var note = document.createElement('p');
        note.id = 'no-webgl';
        note.textContent = 'This page lost its WebGL context, which the browser did not give back.';
        canvas.replaceWith(note);
        console.error('spinning-square: the WebGL context was lost for good; the program ends.');
        callUserCallback(function() { _emscripten_force_exit(1); });
      }, 3000);
    });
    canvas.addEventListener('webglcontextrestored', function() {
      clearTimeout(givingUp);
      location.reload();
    });
  },
  $GLUT__deps: (LibraryManager.library.$GLUT__deps || []).concat(['$callUserCallback']),
  $createWindowInToolkit: createWindowInToolkit,
  glutCreateWindow__deps: (LibraryManager.library.glutCreateWindow__deps || [])
    .concat(['$createWindowInToolkit', '$watchContext', 'exit']),
  glutCreateWindow: function(title) {
    document.title = UTF8ToString(title);
    var created = createWindowInToolkit(title);
    if (!created) {
      var note = document.createElement('p');
      note.id = 'no-webgl';
      note.textContent = 'This page needs WebGL, which this browser could not provide, ' +
                         'so there is nothing to show.';
      Module['canvas'].replaceWith(note);
      console.error('spinning-square: no WebGL context could be created; the program ends.');
      _exit(1);
    }
    watchContext(Module['canvas']);
    return created;
  },
});
