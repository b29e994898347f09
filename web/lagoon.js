// The page: fetches the module and the scene, runs the program on the
// emulated PC, shows its frames on the canvas and its text in text mode.
//
// The program's frame loop runs inside the module. At every key test the
// module calls frame(): the page shows the frame, then unwinds the module's
// stack with asyncify and returns to the browser's event loop. When the pace
// allows (or a key arrives) the page rewinds into the same call, which returns
// whether a key is waiting. One thread, no special headers, no shared memory.
"use strict";

(function () {
  const SCREEN_WIDTH = 320;
  const SCREEN_HEIGHT = 200;
  const SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;
  const DAC_BYTES = 256 * 3;
  const DEFAULT_FPS = 14;
  const SCENE_FILES = ["dia.col", "noit.col", "sol.zvf", "lua.zvf", "diaenoit.zvf"];
  const MODE_GRAPHICS = 0x13;
  const MODE_TEXT = 3;
  const TEXT_COLUMNS = 80;
  const TEXT_ROWS = 25;
  const TEXT_LINE_HEIGHT = 1.25;

  // Keys that put nothing in a PC's keyboard buffer when pressed alone.
  const MODIFIERS = new Set([
    "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "Fn", "FnLock",
    "CapsLock", "NumLock", "ScrollLock", "Symbol", "SymbolLock",
  ]);

  const ASYNC_NORMAL = 0;
  const ASYNC_UNWINDING = 1;
  const ASYNC_REWINDING = 2;

  const params = new URLSearchParams(location.search);
  const frameInterval = intervalFor(params.get("fps"));
  // ?stopAt=N[,M...] holds the run after those passes until lagoon.resume().
  const stopAt = new Set((params.get("stopAt") || "").split(",").map(Number).filter((n) => n > 0));
  const keepFrames = params.get("keep") === "1";
  const sceneBase = sceneFolder(params.get("scene"));

  const el = {
    stage: document.getElementById("stage"),
    canvas: document.getElementById("screen"),
    text: document.getElementById("text"),
    again: document.getElementById("again"),
    fullscreen: document.getElementById("fullscreen"),
    files: document.getElementById("files"),
    messages: document.getElementById("messages"),
  };
  const ctx = el.canvas.getContext("2d");

  let compiled = null; // the WebAssembly.Module, instantiated afresh for every run
  let run = null; // the run in progress
  let lastScene = null;
  let pendingScene = null; // dropped while a run was in progress
  let transcript = "";
  let kept = [];

  // Test and debugging hooks: the state of the page and the frames it showed.
  const api = {
    state: "loading",
    pass: 0,
    status: null,
    runs: 0,
    held: 0,
    text: () => transcript,
    framesKept: () => kept.length,
    // Pass n's 64,000 palette indices and 768 DAC levels (6-bit), base64.
    frame: (n) => (kept[n - 1] ? toBase64(kept[n - 1]) : null),
    // What the canvas shows, 320 x 200 RGBA, base64.
    canvasRGBA: () => toBase64(ctx.getImageData(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT).data),
    // Goes on after a pass that ?stopAt= held.
    resume() {
      if (!run || !run.held) return false;
      run.held = false;
      api.held = 0;
      run.nextAt = performance.now();
      wait(run, 0);
      return true;
    },
  };
  window.lagoon = api;

  function intervalFor(value) {
    if (value === null || value.trim() === "") return 1000 / DEFAULT_FPS;
    const fps = Number(value);
    if (!Number.isFinite(fps) || fps < 0) return 1000 / DEFAULT_FPS;
    return fps === 0 ? 0 : 1000 / fps;
  }

  // ?scene=DIR fetches the scene from another folder of the same site.
  function sceneFolder(value) {
    if (!value) return "";
    if (/^[a-z][a-z0-9+.-]*:|^\/\/|\\/i.test(value)) return "";
    return value.endsWith("/") ? value : value + "/";
  }

  function toBase64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  // ---- The module ----

  async function compile() {
    const response = await fetch("lagoon.wasm");
    if (!response.ok) throw new Error(response.status + " " + response.statusText);
    return WebAssembly.compile(await response.arrayBuffer());
  }

  function instantiate(files) {
    const wasi = new LagoonWasi.Wasi(files, output);
    const m = { exports: null, wasi, unwindData: 0, async: ASYNC_NORMAL };
    const instance = new WebAssembly.Instance(compiled, {
      wasi_snapshot_preview1: wasi.imports,
      lagoon: {
        frame: (pass) => keyTest(m, pass),
        mode: (mode) => modeSet(m, mode),
      },
    });
    m.exports = instance.exports;
    wasi.memory = instance.exports.memory;
    m.exports._initialize();
    m.unwindData = m.exports.lagoon_unwind_data();
    return m;
  }

  // The key test ends every frame. Going in, it shows the frame and unwinds;
  // coming back (rewinding), it answers whether a key is waiting.
  function keyTest(m, pass) {
    if (m.async === ASYNC_REWINDING) {
      m.exports.asyncify_stop_rewind();
      m.async = ASYNC_NORMAL;
      return run.keyWaiting ? 1 : 0;
    }
    run.pass = api.pass = pass;
    present(m);
    if (keepFrames) keep(m);
    m.exports.asyncify_start_unwind(m.unwindData);
    m.async = ASYNC_UNWINDING;
    return 0;
  }

  function modeSet(m, mode) {
    if (mode === MODE_GRAPHICS) {
      present(m);
      show("graphics");
    } else if (mode === MODE_TEXT) {
      show("text");
    }
  }

  function present(m) {
    const rgba = new Uint8ClampedArray(m.exports.memory.buffer, m.exports.lagoon_frame_rgba(), SCREEN_BYTES * 4);
    ctx.putImageData(new ImageData(rgba, SCREEN_WIDTH, SCREEN_HEIGHT), 0, 0);
  }

  function keep(m) {
    const memory = m.exports.memory.buffer;
    const frame = new Uint8Array(SCREEN_BYTES + DAC_BYTES);
    frame.set(new Uint8Array(memory, m.exports.lagoon_screen(), SCREEN_BYTES), 0);
    frame.set(new Uint8Array(memory, m.exports.lagoon_dac(), DAC_BYTES), SCREEN_BYTES);
    kept.push(frame);
  }

  function output(stream, text) {
    transcript += text;
    el.text.textContent = transcript;
    if (stream === "stderr" && api.state === "graphics") el.messages.textContent += text;
  }

  // ---- Runs ----

  function play(scene) {
    lastScene = scene;
    if (run) {
      // The program ends only at a key test: press a key, then play this.
      pendingScene = scene;
      pressKey();
      api.resume();
      return;
    }
    startRun(scene);
  }

  function startRun(scene) {
    transcript = "";
    kept = [];
    el.text.textContent = "";
    el.messages.textContent = "";
    el.again.hidden = true;
    api.runs++;
    api.pass = 0;
    api.status = null;
    api.held = 0;
    let machine; // the instance for this run: exports, memory, WASI, unwind data
    try {
      machine = instantiate(scene);
    } catch (e) {
      internalError(e);
      return;
    }
    run = { machine, pass: 0, keyWaiting: false, held: false, nextAt: performance.now(), waits: 0, timer: 0, go: null };
    step(run, false);
  }

  function step(r, rewinding) {
    const m = r.machine;
    let status;
    try {
      if (rewinding) {
        m.async = ASYNC_REWINDING;
        m.exports.asyncify_start_rewind(m.unwindData);
      }
      status = m.exports.lagoon_run();
    } catch (e) {
      if (e instanceof LagoonWasi.WasiExit) status = e.code;
      else return internalError(e);
    }
    if (m.async === ASYNC_UNWINDING) {
      m.exports.asyncify_stop_unwind();
      m.async = ASYNC_NORMAL;
      pace(r);
      return;
    }
    finish(r, status);
  }

  function pace(r) {
    if (stopAt.has(r.pass) && !r.keyWaiting) {
      r.held = true;
      api.held = r.pass;
      return;
    }
    if (r.keyWaiting || frameInterval === 0) return wait(r, 0);
    const now = performance.now();
    r.nextAt += frameInterval;
    // Behind by more than a frame (a hidden tab, a slow machine): start afresh
    // rather than rush to catch up.
    if (r.nextAt < now - frameInterval) r.nextAt = now;
    wait(r, r.nextAt - now);
  }

  // Returns to the event loop and comes back after delay ms, or at once when
  // a key makes the wait pointless. Unpaced runs still pass through the event
  // loop each frame, through a message rather than a clamped timer.
  function wait(r, delay) {
    const token = ++r.waits;
    r.go = () => {
      if (r.waits !== token || run !== r || r.held) return;
      r.waits++;
      clearTimeout(r.timer);
      step(r, true);
    };
    if (delay > 0) r.timer = setTimeout(r.go, delay);
    else soon(r.go);
  }

  const channel = new MessageChannel();
  const soonQueue = [];
  channel.port1.onmessage = () => soonQueue.shift()();
  function soon(f) {
    soonQueue.push(f);
    channel.port2.postMessage(0);
  }

  function pressKey() {
    if (!run || run.keyWaiting) return;
    run.keyWaiting = true;
    if (run.go) run.go();
  }

  function finish(r, status) {
    run = null;
    api.status = status;
    show("text");
    el.again.hidden = false;
    if (pendingScene) {
      const scene = pendingScene;
      pendingScene = null;
      startRun(scene);
    }
  }

  function internalError(e) {
    console.error("lagoon:", e);
    run = null;
    transcript += "lagoon: internal error: " + (e && e.message ? e.message : String(e)) + "\n";
    el.text.textContent = transcript;
    show("text");
    el.again.hidden = false;
  }

  // ---- The display ----

  function show(state) {
    api.state = state;
    el.canvas.hidden = state !== "graphics";
    el.text.hidden = state !== "text";
    document.body.classList.toggle("playing", state === "graphics");
    layout();
  }

  let charWidth = 0; // of the text mode font, per pixel of font size

  function measureText() {
    const probe = document.createElement("span");
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;font-size:100px;font-family:" +
      getComputedStyle(el.text).fontFamily;
    probe.textContent = "M".repeat(TEXT_COLUMNS);
    document.body.appendChild(probe);
    charWidth = probe.getBoundingClientRect().width / TEXT_COLUMNS / 100;
    probe.remove();
  }

  // The picture is 4:3. Its width is a whole multiple of 320 device pixels
  // when the room allows, so every column of the frame is equally wide; below
  // 320 x 240 it just fits. Text mode takes the same box.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const roomW = el.stage.clientWidth * dpr;
    const roomH = el.stage.clientHeight * dpr;
    const fit = Math.min(roomW / SCREEN_WIDTH, roomH / 240);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    const w = Math.max(4, Math.floor(SCREEN_WIDTH * scale)) / dpr;
    const h = Math.max(3, Math.floor(240 * scale)) / dpr;
    el.canvas.style.width = w + "px";
    el.canvas.style.height = h + "px";

    if (!charWidth) measureText();
    const fontSize = Math.min(w / (TEXT_COLUMNS * charWidth), h / (TEXT_ROWS * TEXT_LINE_HEIGHT));
    const side = Math.max(0, (w - TEXT_COLUMNS * charWidth * fontSize) / 2);
    const top = Math.max(0, (h - TEXT_ROWS * TEXT_LINE_HEIGHT * fontSize) / 2);
    el.text.style.width = w + "px";
    el.text.style.height = h + "px";
    el.text.style.fontSize = fontSize + "px";
    el.text.style.padding = top + "px " + side + "px";
  }

  function toggleFullscreen() {
    const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    if (done) done.catch((e) => (el.messages.textContent = "Fullscreen is not available: " + e.message));
  }

  // ---- Input ----

  window.addEventListener(
    "keydown",
    (e) => {
      if (e.key === "F11") {
        e.preventDefault();
        toggleFullscreen();
        return;
      }
      if (!run || MODIFIERS.has(e.key)) return;
      // The key belongs to the program, not to a focused button; browser
      // shortcuts with Ctrl, Alt or Meta still work.
      if (!e.ctrlKey && !e.altKey && !e.metaKey) e.preventDefault();
      pressKey();
    },
    true
  );

  el.stage.addEventListener("pointerdown", () => {
    if (run) pressKey();
  });

  el.again.addEventListener("click", () => {
    if (lastScene && !run) play(lastScene);
  });
  el.fullscreen.addEventListener("click", toggleFullscreen);

  el.files.addEventListener("change", async () => {
    const files = [...el.files.files];
    el.files.value = "";
    if (files.length) play(await readScene(files));
  });

  document.addEventListener("dragover", (e) => {
    e.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (e) => {
    if (!e.relatedTarget) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", async (e) => {
    e.preventDefault();
    document.body.classList.remove("dragging");
    const dropped = droppedFiles(e.dataTransfer);
    const files = await dropped;
    if (files.length) play(await readScene(files));
  });

  // The files of a drop, or those of the one folder dropped.
  function droppedFiles(transfer) {
    const items = transfer.items ? [...transfer.items] : [];
    const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    const files = [...transfer.files];
    if (entries.length === 1 && entries[0] && entries[0].isDirectory) return folderFiles(entries[0]);
    return Promise.resolve(files);
  }

  async function folderFiles(folder) {
    const reader = folder.createReader();
    const entries = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      entries.push(...batch);
    }
    const files = entries.filter((entry) => entry.isFile);
    return Promise.all(files.map((entry) => new Promise((resolve, reject) => entry.file(resolve, reject))));
  }

  // A scene is the files as given, by name: whatever is missing is missing to
  // the program too, which says so as it does on the desktop.
  async function readScene(files) {
    const scene = new Map();
    for (const file of files) scene.set(file.name, new Uint8Array(await file.arrayBuffer()));
    return scene;
  }

  async function fetchScene(base) {
    const scene = new Map();
    await Promise.all(
      SCENE_FILES.map(async (name) => {
        try {
          const response = await fetch(base + name);
          if (response.ok) scene.set(name, new Uint8Array(await response.arrayBuffer()));
        } catch (e) {
          // Unreachable is missing: the program reports the file.
        }
      })
    );
    return scene;
  }

  // ---- Start ----

  new ResizeObserver(layout).observe(el.stage);
  window.addEventListener("resize", layout);
  show("loading");
  el.canvas.hidden = false;

  (async () => {
    try {
      [compiled, lastScene] = await Promise.all([compile(), fetchScene(sceneBase)]);
    } catch (e) {
      transcript = "lagoon: cannot load lagoon.wasm: " + e.message + "\n";
      el.text.textContent = transcript;
      show("text");
      return;
    }
    play(lastScene);
  })();
})();
