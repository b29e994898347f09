// The page's test seam: everything a test or a debugging session needs of
// the page, and nothing a user meets. lagoon.js loads this file only when
// the address has ?test, and calls attach once, before the first run.
//
//   ?test             window.lagoonTest reports the page's state (below)
//   ?test&keep=1      also keeps every frame shown, for lagoonTest.frame(n)
//   ?test&stopAt=N,M  holds each run after those passes until lagoonTest.resume()
"use strict";

window.LagoonTesting = {
  // page: { info, ctx, resume(), text(), params } from lagoon.js. Returns the
  // hooks lagoon.js calls: after each frame shown, at each pace, at each run.
  attach(page) {
    const SCREEN_BYTES = 320 * 200;
    const DAC_BYTES = 256 * 3;
    const keepFrames = page.params.get("keep") === "1";
    const stopAt = new Set((page.params.get("stopAt") || "").split(",").map(Number).filter((n) => n > 0));
    let kept = [];
    let sceneSizes = {};

    function toBase64(bytes) {
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    }

    const lagoonTest = {
      text: () => page.text(),
      framesKept: () => kept.length,
      // Pass n's 64,000 palette indices and 768 DAC levels (6-bit), base64.
      frame: (n) => (kept[n - 1] ? toBase64(kept[n - 1]) : null),
      // What the canvas shows, 320 x 200 RGBA, base64.
      canvasRGBA: () => toBase64(page.ctx.getImageData(0, 0, 320, 200).data),
      // How many bytes of each file the run's scene holds.
      sceneSizes: () => ({ ...sceneSizes }),
      // Goes on after a pass that ?stopAt= held.
      resume: () => page.resume(),
    };
    // The page's state, read as it is at each look: state (loading, graphics,
    // text), pass, status, runs, held; busy, true while dropped files are read
    // or a picture is made into a scene; studio, the studio's state
    // (studio.js), null while none is open: ready, exact (the still shown is
    // the whole photo's scene's, for the options as they are), stills (how
    // many shown), warnings, crop, waterRow, pass, lastChange { at,
    // previewShown, exactShown } (performance.now()).
    for (const name of ["state", "pass", "status", "runs", "held", "busy", "studio"])
      Object.defineProperty(lagoonTest, name, { get: () => page.info[name], enumerable: true });
    window.lagoonTest = lagoonTest;

    return {
      frameShown(exports) {
        if (!keepFrames) return;
        const memory = exports.memory.buffer;
        const frame = new Uint8Array(SCREEN_BYTES + DAC_BYTES);
        frame.set(new Uint8Array(memory, exports.lagoon_screen(), SCREEN_BYTES), 0);
        frame.set(new Uint8Array(memory, exports.lagoon_dac(), DAC_BYTES), SCREEN_BYTES);
        kept.push(frame);
      },
      holds: (pass) => stopAt.has(pass),
      runStarted(scene) {
        kept = [];
        sceneSizes = Object.fromEntries([...scene].map(([name, bytes]) => [name, bytes.length]));
      },
    };
  },
};
