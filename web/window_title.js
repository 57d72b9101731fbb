// Emscripten's GLUT emulation does not give the window's title to the page. Wrap its own
// glutCreateWindow so that the title the program asks for becomes the document's title.
var createWindowInToolkit = LibraryManager.library.glutCreateWindow;

mergeInto(LibraryManager.library, {
  $createWindowInToolkit: createWindowInToolkit,
  glutCreateWindow__deps: (LibraryManager.library.glutCreateWindow__deps || [])
    .concat(['$createWindowInToolkit']),
  glutCreateWindow: function(title) {
    document.title = UTF8ToString(title);
    return createWindowInToolkit(title);
  },
});
