// SPDX-License-Identifier: MIT
// Small fixes to Emscripten's GLUT emulation, each wrapping the emulation's own code:
// - the window's title becomes the page's title (the emulation does not give it to the page);
// - a page that cannot get a WebGL context says so, logs it once and ends the program with
//   status 1, as freeglut does on a display without GLX, rather than failing on every frame;
// - keys reach the program through callUserCallback, as Emscripten asks of every event handler,
//   so that a key handler that ends the program or unwinds to the event loop is not left as an
//   uncaught exception; a program that has ended gets no more keys.
var createWindowInToolkit = LibraryManager.library.glutCreateWindow;
var toolkit = LibraryManager.library.$GLUT;
toolkit.onKeydownInToolkit = toolkit.onKeydown;
toolkit.onKeydown = function(event) {
  if (!runtimeExited) callUserCallback(function() { GLUT.onKeydownInToolkit(event); });
};

mergeInto(LibraryManager.library, {
  $GLUT__deps: (LibraryManager.library.$GLUT__deps || []).concat(['$callUserCallback']),
  $createWindowInToolkit: createWindowInToolkit,
  glutCreateWindow__deps: (LibraryManager.library.glutCreateWindow__deps || [])
    .concat(['$createWindowInToolkit', 'exit']),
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
    return created;
  },
});
