// node wasm_script.js MODULE.wasm OUT.js: the module as a script that sets window.KO_WASM
// to its bytes in base64, for a page that must work from file://, where nothing is fetched.
'use strict';
const fs = require('fs');
const [wasm, out] = process.argv.slice(2);
fs.writeFileSync(out, '// Written by web/page/wasm_script.js: the WebAssembly of ko.js.\n' +
                      'window.KO_WASM = "' + fs.readFileSync(wasm).toString('base64') + '";\n');
