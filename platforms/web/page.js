// SPDX-License-Identifier: MIT
// Run before the runtime (--pre-js), as part of its script: whatever the runtime reports
// is an error, on the console's error channel.
Module['printErr'] = function(text) { console.error(text); };
