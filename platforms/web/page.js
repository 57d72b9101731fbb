// SPDX-License-Identifier: MIT
// Run before the runtime (--pre-js), as part of spinning-square.js: where the page's reports go.
// The toolkit's GL emulation announces itself with three notices at every start, and Emscripten's
// releases differ in how: as warnings or as errors, through Module.printErr or, before the
// runtime has read Module, straight to the console. They are the emulation's, not the program's,
// and go to the console's debug channel however they come. Anything else the runtime reports
// is an error.
(function() {
  var notice = /^WARNING: using emscripten GL (emulation|emulation unsafe opts|immediate mode emulation)\. /;
  ['error', 'warn'].forEach(function(channel) {
    var write = console[channel].bind(console);
    console[channel] = function(text) {
      if (notice.test(text)) console.debug(text);
      else write.apply(console, arguments);
    };
  });
  Module['printErr'] = function(text) { console.error(text); };
})();
