// The converter module (lagoon-convert.wasm): the desktop's `lagoon-scene
// new` core, built for the browser. The page hands it a picture's RGBA
// pixels and takes back the five files of a scene and what it warned about.
"use strict";

(function () {
  // Kept in step with src/web/convert_main.cpp: the largest picture the
  // module takes, as the desktop tool's bound on a decoded picture.
  const MOST_PIXELS = 64 * 1000 * 1000;

  function cString(memory, ptr) {
    if (!ptr) return "";
    const bytes = new Uint8Array(memory.buffer, ptr);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // picture: { width, height, rgba: Uint8ClampedArray of width x height x 4 }.
  // Returns { files: Map name -> Uint8Array, warnings } or { error }.
  function makeScene(module, picture) {
    let printed = "";
    const wasi = new LagoonWasi.Wasi(new Map(), (_stream, text) => (printed += text));
    const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi.imports });
    const x = instance.exports;
    wasi.memory = x.memory;
    x._initialize();

    const at = x.convert_picture(picture.width, picture.height);
    if (!at) return { error: `${picture.width} x ${picture.height} pixels are more than the converter has room for` };
    new Uint8Array(x.memory.buffer, at, picture.rgba.length).set(picture.rgba);
    if (!x.convert_run()) return { error: cString(x.memory, x.convert_error()) || printed.trim() };

    const files = new Map();
    for (let i = 0; x.convert_file_name(i); i++) {
      const bytes = new Uint8Array(x.memory.buffer, x.convert_file_data(i), x.convert_file_size(i));
      files.set(cString(x.memory, x.convert_file_name(i)), bytes.slice());
    }
    const warnings = (printed + cString(x.memory, x.convert_warnings())).trim();
    return { files, warnings };
  }

  window.LagoonConvert = { MOST_PIXELS, makeScene };
})();
