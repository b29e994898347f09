// The converter module (lagoon-convert.wasm): the desktop's `lagoon-scene
// new` core, built for the browser (src/web/convert_main.cpp). The page
// hands it a picture's RGBA pixels and takes back the five files of a scene
// and what the scene check warned about.
"use strict";

(function () {
  function cString(memory, ptr) {
    if (!ptr) return "";
    const bytes = new Uint8Array(memory.buffer, ptr);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  // A fresh instance of the module, for one picture: its bounds, and make().
  function converter(module) {
    const wasi = new LagoonWasi.Wasi(new Map(), () => {});
    const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi.imports });
    const x = instance.exports;
    wasi.memory = x.memory;
    x._initialize();

    return {
      maxSide: x.convert_max_side(),
      maxPixels: x.convert_max_pixels(),
      // picture: { width, height, rgba: width x height x 4 bytes }. Returns
      // { files: Map name -> Uint8Array, warnings: [String] } or { error }.
      make(picture) {
        try {
          const at = x.convert_picture(picture.width, picture.height);
          if (!at) return { error: `${picture.width} x ${picture.height} pixels is more than a scene can be made of` };
          new Uint8Array(x.memory.buffer, at, picture.rgba.length).set(picture.rgba);
          if (!x.convert_run()) return { error: cString(x.memory, x.convert_error()) };
          const files = new Map();
          for (let i = 0; x.convert_file_name(i); i++) {
            const bytes = new Uint8Array(x.memory.buffer, x.convert_file_data(i), x.convert_file_size(i));
            files.set(cString(x.memory, x.convert_file_name(i)), bytes.slice());
          }
          const warnings = cString(x.memory, x.convert_warnings()).split("\n").filter(Boolean);
          return { files, warnings };
        } catch (e) {
          // Without exceptions in the module, running out of memory traps.
          if (e instanceof WebAssembly.RuntimeError) return { error: "not enough memory to make a scene of it" };
          throw e;
        }
      },
    };
  }

  window.LagoonConvert = { converter };
})();
