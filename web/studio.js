// The studio: what the page offers once a photo is dropped. lagoon.js
// imports this module only then (or on a reload that finds a studio kept).
//
// The user chooses the part of the photo the screen shows (the crop, 4:3,
// moved and resized by dragging), the water line (the crop's row that goes to
// screen row 110: moving it moves the crop) and the sky (a brush paints sky
// or land over what the sky finder found; the eraser gives back the finder's
// answer). Every change is made at once on a reduced copy of the photo (the
// sketch worker) and its still shown in the playing area; once the user
// pauses, the exact worker makes the scene of the whole photo, whose still,
// zip and warnings are then shown: the files equal `lagoon-scene new PHOTO
// DIR --crop WxH+X+Y --water-line ROW [--sky-mask MASK.png] [--dither]`.
// Both workers run the real player (lagoon.wasm) to the pass the still
// shows, so a still is a frame the program draws.
//
// The state is kept in the browser (IndexedDB, the photo included up to
// KEEP_LIMIT bytes) and comes back on a reload; Start over forgets it.

// The run's schedule (src/scene/scene.h): 118 passes of the sun, then 118
// of the moon. The fade starts at pass 65.
const PASSES = 236;
const DAY_PASS = 59; // the sun at the top of its path
const DUSK_PASS = 82; // the sun past the middle, the fade under way
const NIGHT_PASS = 177; // the moon at the top of its path
const SCREEN_WIDTH = 320;
const SCREEN_HEIGHT = 200;
const WATER_ROW = 110; // the screen row where the mirror begins
const RECORD_FPS = 14; // the desktop's pace

// The longer side of the working copy the sketch worker makes the scene of
// while the user drags: small enough that a scene is made in a few tens of
// milliseconds, half as large again as the screen. The photo is shown in the
// editor from a copy of VIEW_SIDE.
const WORK_SIDE = 480;
const VIEW_SIDE = 1600;
const MIN_CROP_WIDTH = 160; // photo pixels: 120 rows, more than a row of the photo a screen row
const BRUSHES = [6, 14, 32]; // radii, in pixels of the photo as shown
const UNDO_DEPTH = 64;
const PAUSE_MS = 250; // after the last change, the whole photo is made
export const KEEP_LIMIT = 64 * 1024 * 1024;
const KEPT_FLAG = "lagoon-studio"; // in localStorage while a studio is kept
const DB_NAME = "lagoon";
const DB_STORE = "studio";

const EDIT_NONE = 0;
const EDIT_SKY = 1;
const EDIT_LAND = 2;

const TEMPLATE = `
<div class="studio-head">
  <h2 id="studio-heading">Studio</h2>
  <span class="photo-name"></span>
  <button type="button" class="start-over">Start over</button>
</div>
<p class="private">Nothing leaves this page: the photo is not sent anywhere. <span class="kept"></span></p>
<div class="editor" data-tool="frame">
  <canvas class="photo" role="img" aria-label="The photo, its sky tinted blue"></canvas>
  <canvas class="tint" aria-hidden="true"></canvas>
  <div class="crop" tabindex="0" role="group" aria-roledescription="crop frame" aria-label="Crop: the part of the photo the screen shows"
       aria-describedby="studio-keys">
    <span class="corner nw" data-corner="nw"></span><span class="corner ne" data-corner="ne"></span>
    <span class="corner sw" data-corner="sw"></span><span class="corner se" data-corner="se"></span>
    <div class="waterline" tabindex="0" role="slider" aria-label="Water line" aria-orientation="vertical" aria-describedby="studio-keys">
      <span class="grip" aria-hidden="true">water line</span>
    </div>
  </div>
</div>
<p id="studio-keys" class="keys">Drag the frame, its corners or the water line. Focused, the arrow keys move them and + or − resizes the frame.</p>
<div class="row tools-row">
  <fieldset class="tools">
    <legend>Tool</legend>
    <label><input type="radio" name="studio-tool" value="frame" checked><span>Frame</span></label>
    <label><input type="radio" name="studio-tool" value="sky"><span>Sky</span></label>
    <label><input type="radio" name="studio-tool" value="land"><span>Land</span></label>
    <label><input type="radio" name="studio-tool" value="erase"><span>Eraser</span></label>
  </fieldset>
  <fieldset class="sizes">
    <legend>Brush</legend>
    <label><input type="radio" name="studio-brush" value="0"><span>Small</span></label>
    <label><input type="radio" name="studio-brush" value="1" checked><span>Medium</span></label>
    <label><input type="radio" name="studio-brush" value="2"><span>Large</span></label>
  </fieldset>
  <div class="edits">
    <button type="button" class="undo" disabled>Undo</button>
    <button type="button" class="found" title="Every stroke away: the sky as it was found">Found sky</button>
  </div>
</div>
<div class="row time">
  <span class="label" id="studio-time-label">Still at</span>
  <button type="button" data-pass="${DAY_PASS}">Day</button>
  <button type="button" data-pass="${DUSK_PASS}">Dusk</button>
  <button type="button" data-pass="${NIGHT_PASS}">Night</button>
  <input type="range" class="pass" min="1" max="${PASSES}" value="${DAY_PASS}" aria-labelledby="studio-time-label" aria-describedby="studio-pass">
  <output id="studio-pass" class="pass-shown"></output>
  <label class="dither"><input type="checkbox"> Dither</label>
</div>
<p class="facts"></p>
<ul class="warnings" aria-live="polite" aria-label="Warnings"></ul>
<div class="row actions">
  <button type="button" class="play">Play</button>
  <span class="download-slot"></span>
  <button type="button" class="mask">Download mask</button>
  <button type="button" class="record">Record</button>
  <span class="record-state" role="status"></span>
</div>
`;

function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

function message(e) {
  return e && e.message ? e.message : String(e);
}

// ---- Storage ----

function openDb() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(DB_STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function dbDo(mode, act) {
  const db = await openDb();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(DB_STORE, mode);
      const request = act(tx.objectStore(DB_STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

const setFlag = (on) => {
  try {
    if (on) localStorage.setItem(KEPT_FLAG, "kept");
    else localStorage.removeItem(KEPT_FLAG);
  } catch (e) {
    // Storage off: nothing is kept, and nothing needs to be.
  }
};

// ---- Workers ----

function worker(role) {
  const w = new Worker("studio-worker.js", { name: "lagoon-" + role });
  const waiting = new Map();
  let next = 1;
  w.onmessage = (e) => {
    const answer = e.data;
    const done = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (answer.ok) done.resolve(answer);
    else done.reject(new Error(answer.error));
  };
  return {
    ask(request, transfer = []) {
      const id = next++;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        w.postMessage({ id, ...request }, transfer);
      });
    },
    end: () => w.terminate(),
  };
}

// ---- The studio ----

// The studio's style sheet, once.
function styled() {
  const have = document.querySelector("link[data-studio]");
  if (have) return have.ready;
  const link = document.createElement("link");
  link.rel = "stylesheet";
  link.href = "studio.css";
  link.dataset.studio = "";
  link.ready = new Promise((resolve) => {
    link.onload = resolve;
    link.onerror = resolve; // unstyled, but usable
  });
  document.head.appendChild(link);
  return link.ready;
}

export function create(page) {
  const css = styled();
  let root = null; // the studio's section, once a photo opened
  let ui = null; // its parts
  let sketch = null; // the workers
  let exact = null;
  let photo = null; // { file, name, width, height, workWidth, workHeight, view }
  let s = null; // the state the user sets (see fresh())
  let finder = null; // the sky found: Uint8Array of the grid, 1 = sky
  let finderKey = null; // the crop it was found for
  let undo = [];
  let version = 0; // of the options: counts every change
  let exactVersion = -1; // of the last scene made of the whole photo
  let exactMade = null; // { zip, files, warnings }
  let shown = { version: -1, exact: false }; // the still in the playing area
  let stillWanted = false; // the playing area is the studio's
  let sketchBusy = false;
  let sketchAgain = false;
  let exactBusy = false;
  let exactAgain = false;
  let exactTimer = 0;
  let downloadWanted = false;
  let saveTimer = 0;
  let recording = null;
  let pointer = null; // the drag or stroke under way
  const status = { ready: false, exact: false, stills: 0, version: 0, warnings: [], lastChange: null, error: null };

  const report = () => {
    status.version = version;
    status.exact = shown.exact && shown.version === version;
    status.crop = s ? { ...s.crop } : null;
    status.waterRow = s ? waterRow() : null;
    status.pass = s ? s.pass : null;
    page.status({ ...status });
  };

  // ---- Geometry: the crop in the photo's pixels ----

  // The state of a photo as `new` plans it: its crop and water line, and
  // the painted sky at the size of the plan's sky.
  function fresh(plan) {
    const gw = plan.sky.width;
    const gh = plan.sky.height;
    return {
      crop: { ...plan.crop },
      cropChosen: false, // still the plan's: no --crop, no --water-line
      gw,
      gh,
      edits: new Uint8Array(gw * gh),
      edited: false,
      dither: false,
      pass: DAY_PASS,
      tool: "frame",
      brush: 1,
    };
  }

  const heightFor = (w) => Math.round((w * 3) / 4);
  const waterRow = () => Math.round(s.crop.y + (s.crop.h * WATER_ROW) / SCREEN_HEIGHT);
  const minWidth = () => Math.min(photo.width, MIN_CROP_WIDTH);

  // Keeps the crop inside the photo down to its water line (below it the
  // screen shows the mirror, so it may reach past the photo's last row).
  function placed(c) {
    let w = clamp(Math.round(c.w), minWidth(), photo.width);
    let h = heightFor(w);
    const maxH = Math.floor((photo.height * SCREEN_HEIGHT) / WATER_ROW);
    if (h > maxH) {
      h = maxH;
      w = Math.round((h * 4) / 3);
    }
    const x = clamp(Math.round(c.x), 0, photo.width - w);
    const y = clamp(Math.round(c.y), 0, Math.floor(photo.height - (h * WATER_ROW) / SCREEN_HEIGHT));
    return { x, y, w, h };
  }

  // The water line at photo row `row`: the crop moves with it; at the top
  // of the photo it shrinks about its middle so that the line can go higher.
  function withWaterAt(row) {
    const c = { ...s.crop };
    const share = WATER_ROW / SCREEN_HEIGHT;
    let y = row - c.h * share;
    if (y < 0) {
      const w = Math.max(minWidth(), Math.round((row / share) * (4 / 3)));
      c.x += (c.w - w) / 2;
      c.w = w;
      c.h = heightFor(w);
      y = row - c.h * share;
    }
    c.y = y;
    return placed(c);
  }

  // ---- The options of `new` ----

  function skyGrid() {
    const out = new Uint8Array(s.gw * s.gh);
    for (let i = 0; i < out.length; i++) {
      const e = s.edits[i];
      out[i] = e === EDIT_SKY ? 1 : e === EDIT_LAND ? 0 : finder ? finder[i] : 0;
    }
    return out;
  }

  // The whole photo's: the mask once the user painted, the crop and the
  // water line once they chose them or painted (`new` would choose another
  // crop for another sky: the one shown is kept).
  function options() {
    const o = { dither: s.dither, sky: s.edited ? { width: s.gw, height: s.gh, bytes: skyGrid() } : null, crop: null, waterLine: null };
    if (s.cropChosen || s.edited) {
      o.crop = { ...s.crop };
      // A row, as the desktop's --water-line takes it: within one screen
      // row of the crop's, when a screen row is a photo row or more.
      if (s.crop.h >= SCREEN_HEIGHT / 2) o.waterLine = waterRow();
    }
    return o;
  }

  // The working copy's: always the crop, scaled (its water line follows).
  function sketchOptions() {
    const k = photo.workWidth / photo.width;
    const c = s.crop;
    const w = Math.max(4, Math.round(c.w * k));
    return { ...options(), crop: { x: Math.round(c.x * k), y: Math.round(c.y * k), w, h: heightFor(w) }, waterLine: null };
  }

  // The finder's sky for the crop of the answer, at the grid's size.
  function takeFinder(found, key) {
    if (!found || key === finderKey) return;
    let bytes = found.bytes;
    if (found.width !== s.gw || found.height !== s.gh) {
      bytes = new Uint8Array(s.gw * s.gh);
      for (let y = 0; y < s.gh; y++) {
        const from = Math.floor(((2 * y + 1) * found.height) / (2 * s.gh)) * found.width;
        for (let x = 0; x < s.gw; x++) bytes[y * s.gw + x] = found.bytes[from + Math.floor(((2 * x + 1) * found.width) / (2 * s.gw))];
      }
    }
    finderKey = key;
    const differs = !finder || bytes.some((v, i) => v !== finder[i]);
    finder = bytes;
    if (!differs) return;
    paintTint();
    // A painted mask is made of the finder's sky: it changed with it.
    if (s.edited) changed();
  }

  // What the desktop tool is given for the same scene.
  function command() {
    const c = s.crop;
    const parts = ["lagoon-scene new", photo.name.includes(" ") ? JSON.stringify(photo.name) : photo.name, page.folderName(photo.name)];
    if (options().crop) parts.push(`--crop ${c.w}x${c.h}+${c.x}+${c.y}`);
    if (options().waterLine !== null) parts.push(`--water-line ${waterRow()}`);
    if (s.edited) parts.push(`--sky-mask ${page.folderName(photo.name)}-sky.png`);
    if (s.dither) parts.push("--dither");
    return parts.join(" ");
  }

  // ---- Making the scene ----

  function changed() {
    version++;
    stillWanted = true;
    status.lastChange = { version, at: performance.now(), previewShown: null, exactShown: null };
    exactMade = null;
    page.notice("");
    requestSketch();
    scheduleExact();
    scheduleSave();
    draw();
    report();
  }

  function show(rgba, v, isExact) {
    if (!stillWanted || recording) return;
    if (v < shown.version || (v === shown.version && shown.exact && !isExact)) return;
    page.showStill(new Uint8ClampedArray(rgba));
    shown = { version: v, exact: isExact };
    status.stills++;
    const t = status.lastChange;
    if (t && t.version === v) {
      const now = performance.now();
      if (isExact) t.exactShown = now;
      if (t.previewShown === null) t.previewShown = now;
    }
    report();
  }

  function showWarnings(list) {
    status.warnings = list;
    ui.warnings.replaceChildren(
      ...list.map((w) => {
        const li = document.createElement("li");
        li.textContent = w;
        return li;
      })
    );
    ui.warnings.hidden = list.length === 0;
  }

  async function requestSketch() {
    if (sketchBusy) {
      sketchAgain = true;
      return;
    }
    sketchBusy = true;
    const v = version;
    const asked = sketchOptions();
    try {
      const answer = await sketch.ask({ type: "make", options: asked, pass: s.pass });
      if (v === version && exactVersion !== version) showWarnings(answer.warnings);
      show(answer.rgba, v, false);
      // The finder's sky for this crop: the plan's when nothing is painted,
      // else asked for once the still is shown (and only for the latest).
      const key = JSON.stringify(asked.crop);
      if (root && key !== finderKey) {
        if (!asked.sky) takeFinder(answer.plan.sky, key);
        else if (!sketchAgain) takeFinder((await sketch.ask({ type: "plan", options: { ...asked, sky: null } })).plan.sky, key);
      }
    } catch (e) {
      failed(e);
    } finally {
      sketchBusy = false;
      if (sketchAgain) {
        sketchAgain = false;
        requestSketch();
      }
    }
  }

  function scheduleExact(delay = PAUSE_MS) {
    clearTimeout(exactTimer);
    exactTimer = setTimeout(requestExact, delay);
  }

  async function requestExact() {
    if (exactBusy) {
      exactAgain = true;
      return;
    }
    exactBusy = true;
    const v = version;
    try {
      const folder = page.folderName(photo.name);
      const answer = await exact.ask({ type: "make", options: options(), pass: s.pass, zip: folder });
      if (v === version) {
        exactVersion = v;
        exactMade = answer;
        showWarnings(answer.warnings);
        page.offerDownload(answer.zip, folder + ".zip", "Download scene");
        show(answer.rgba, v, true);
        if (downloadWanted) {
          downloadWanted = false;
          page.download.click();
        }
      }
    } catch (e) {
      failed(e);
    } finally {
      exactBusy = false;
      if (exactAgain || exactVersion !== version) {
        exactAgain = false;
        if (exactVersion !== version) scheduleExact(0);
      }
      report();
    }
  }

  // The whole photo's scene for the options as they are now.
  function exactNow() {
    if (exactVersion === version && exactMade) return Promise.resolve(exactMade);
    return new Promise((resolve, reject) => {
      const wait = setInterval(() => {
        if (!root) {
          clearInterval(wait);
          reject(new Error("the studio was closed"));
        } else if (exactVersion === version && exactMade) {
          clearInterval(wait);
          resolve(exactMade);
        }
      }, 20);
      scheduleExact(0);
    });
  }

  async function passChanged(pass) {
    s.pass = pass;
    ui.pass.value = String(pass);
    ui.passShown.textContent = passName(pass);
    stillWanted = true;
    scheduleSave();
    const v = version;
    try {
      if (exactVersion === v) {
        const answer = await exact.ask({ type: "still", pass });
        if (s.pass === pass) {
          shown = { version: -1, exact: false };
          show(answer.rgba, v, true);
        }
      } else {
        requestSketch();
      }
    } catch (e) {
      failed(e);
    }
  }

  function passName(pass) {
    const moon = pass > PASSES / 2;
    const p = moon ? pass - PASSES / 2 : pass;
    return `pass ${pass} of ${PASSES}: the ${moon ? "moon" : "sun"} ${Math.round((p / (PASSES / 2)) * 100)}% across`;
  }

  function failed(e) {
    status.error = message(e);
    page.notice("lagoon: " + message(e));
    report();
  }

  // ---- Drawing the editor ----

  let shownScale = 1; // CSS pixels of the editor per photo pixel

  function layoutEditor() {
    if (!root) return;
    const style = getComputedStyle(root);
    const room = root.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const tall = Math.max(160, Math.min(window.innerHeight * 0.55, 560));
    // Room for the lowest crop: below the water line it may reach past the
    // photo's foot, where the screen shows only the mirror.
    const deepest = Math.min(photo.width * 0.75, (photo.height * SCREEN_HEIGHT) / WATER_ROW);
    const reach = photo.height + deepest * (1 - WATER_ROW / SCREEN_HEIGHT);
    shownScale = Math.min(room / photo.width, tall / reach);
    const w = photo.width * shownScale;
    const h = photo.height * shownScale;
    ui.editor.style.width = w + "px";
    for (const c of [ui.photo, ui.tint]) {
      c.style.width = w + "px";
      c.style.height = h + "px";
    }
    draw();
  }

  function draw() {
    if (!root) return;
    const k = shownScale;
    const c = s.crop;
    const box = ui.crop.style;
    box.left = c.x * k + "px";
    box.top = c.y * k + "px";
    box.width = c.w * k + "px";
    box.height = c.h * k + "px";
    ui.editor.style.height = Math.max(photo.height, c.y + c.h) * k + "px";
    ui.water.style.top = ((c.h * WATER_ROW) / SCREEN_HEIGHT) * k + "px";
    const row = waterRow();
    ui.water.setAttribute("aria-valuemin", "1");
    ui.water.setAttribute("aria-valuemax", String(photo.height));
    ui.water.setAttribute("aria-valuenow", String(row));
    ui.water.setAttribute("aria-valuetext", `row ${row} of the photo's ${photo.height} (${Math.round((row / photo.height) * 100)}% down)`);
    ui.crop.setAttribute("aria-label", `Crop: ${c.w} x ${c.h} pixels of the photo, from ${c.x}, ${c.y}`);
    ui.facts.textContent = `The screen shows ${c.w} × ${c.h} pixels of the photo from ${c.x}, ${c.y}; the water begins at its row ${row}. ` +
      `Desktop: ${command()}`;
    ui.undo.disabled = undo.length === 0;
  }

  // The sky over the photo in stripes, so that it shows over any colour of
  // sky: cyan where found, brighter where painted; painted land in amber.
  function paintTint() {
    const { gw, gh } = s;
    const c = ui.tint.getContext("2d");
    const image = c.createImageData(gw, gh);
    const d = new Uint32Array(image.data.buffer);
    // RGBA as one little-endian word: [stripe, between] for each kind.
    const word = (r, g, b, a) => ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;
    const painted = [word(120, 240, 255, 190), word(120, 240, 255, 90)];
    const found = [word(0, 220, 255, 150), word(0, 220, 255, 40)];
    const land = [word(255, 176, 40, 150), word(255, 176, 40, 40)];
    const band = Math.max(2, Math.round(gw / 160));
    for (let y = 0, i = 0; y < gh; y++)
      for (let x = 0; x < gw; x++, i++) {
        const e = s.edits[i];
        const k = Math.floor((x + y) / band) & 1;
        if (e === EDIT_SKY) d[i] = painted[k];
        else if (e === EDIT_LAND) d[i] = land[k];
        else if (finder && finder[i]) d[i] = found[k];
      }
    c.putImageData(image, 0, 0);
  }

  // ---- Pointer: frame, corners, water line, brush ----

  function photoPoint(e) {
    const r = ui.photo.getBoundingClientRect();
    return { x: (e.clientX - r.left) / shownScale, y: (e.clientY - r.top) / shownScale };
  }

  function paintAt(from, to) {
    const value = s.tool === "sky" ? EDIT_SKY : s.tool === "land" ? EDIT_LAND : EDIT_NONE;
    const g = s.gw / photo.width; // grid pixels per photo pixel
    const r = (BRUSHES[s.brush] / shownScale) * g;
    const ax = from.x * g;
    const ay = from.y * g;
    const bx = to.x * g;
    const by = to.y * g;
    const len = Math.hypot(bx - ax, by - ay);
    const steps = Math.max(1, Math.ceil(len / Math.max(1, r / 2)));
    const stroke = pointer.stroke;
    for (let k = 0; k <= steps; k++) {
      const cx = ax + ((bx - ax) * k) / steps;
      const cy = ay + ((by - ay) * k) / steps;
      const x0 = Math.max(0, Math.floor(cx - r));
      const x1 = Math.min(s.gw - 1, Math.ceil(cx + r));
      const y0 = Math.max(0, Math.floor(cy - r));
      const y1 = Math.min(s.gh - 1, Math.ceil(cy + r));
      for (let y = y0; y <= y1; y++)
        for (let x = x0; x <= x1; x++) {
          if ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 > r * r) continue;
          const i = y * s.gw + x;
          if (s.edits[i] === value) continue;
          if (!stroke.has(i)) stroke.set(i, s.edits[i]);
          s.edits[i] = value;
        }
    }
  }

  function onPointerDown(e) {
    if (pointer || e.button > 0) return;
    const at = photoPoint(e);
    const target = e.target;
    if (s.tool === "frame") {
      if (target.closest(".waterline")) pointer = { kind: "water", from: at, row: waterRow() };
      else if (target.dataset.corner) pointer = { kind: "corner", corner: target.dataset.corner, from: at, crop: { ...s.crop } };
      else if (target.closest(".crop")) pointer = { kind: "move", from: at, crop: { ...s.crop } };
      else return;
    } else {
      pointer = { kind: "paint", last: at, stroke: new Map() };
      paintAt(at, at);
      afterPaint();
    }
    e.preventDefault();
    ui.editor.setPointerCapture(e.pointerId);
    pointer.id = e.pointerId;
  }

  function onPointerMove(e) {
    if (!pointer || e.pointerId !== pointer.id) return;
    const at = photoPoint(e);
    if (pointer.kind === "paint") {
      paintAt(pointer.last, at);
      pointer.last = at;
      afterPaint();
      return;
    }
    let next;
    if (pointer.kind === "water") {
      next = withWaterAt(pointer.row + (at.y - pointer.from.y));
    } else if (pointer.kind === "move") {
      const c = pointer.crop;
      next = placed({ ...c, x: c.x + at.x - pointer.from.x, y: c.y + at.y - pointer.from.y });
    } else {
      // The opposite corner stays; the crop keeps 4:3.
      const c = pointer.crop;
      const left = pointer.corner.endsWith("w");
      const top = pointer.corner.startsWith("n");
      const ax = left ? c.x + c.w : c.x;
      const ay = top ? c.y + c.h : c.y;
      // Where the dragged corner is now.
      const px = (left ? c.x : c.x + c.w) + at.x - pointer.from.x;
      const py = (top ? c.y : c.y + c.h) + at.y - pointer.from.y;
      let w = Math.max(Math.abs(px - ax), (Math.abs(py - ay) * 4) / 3, minWidth());
      w = Math.min(w, left ? ax : photo.width - ax);
      if (top) w = Math.min(w, (ay * 4) / 3);
      w = Math.round(w);
      const h = heightFor(w);
      next = placed({ x: left ? ax - w : ax, y: top ? ay - h : ay, w });
    }
    setCrop(next);
  }

  function onPointerUp(e) {
    if (!pointer || e.pointerId !== pointer.id) return;
    if (pointer.kind === "paint" && pointer.stroke.size) {
      const indices = Int32Array.from(pointer.stroke.keys());
      const old = Uint8Array.from(pointer.stroke.values());
      undo.push({ kind: "paint", indices, old });
      if (undo.length > UNDO_DEPTH) undo.shift();
    } else if (pointer.kind !== "paint" && pointer.before) {
      undo.push({ kind: "crop", crop: pointer.before, chosen: pointer.wasChosen });
      if (undo.length > UNDO_DEPTH) undo.shift();
    }
    pointer = null;
    draw();
  }

  function setCrop(next) {
    const c = s.crop;
    if (next.x === c.x && next.y === c.y && next.w === c.w && next.h === c.h) return;
    if (pointer && !pointer.before) {
      pointer.before = { ...c };
      pointer.wasChosen = s.cropChosen;
    }
    s.crop = next;
    s.cropChosen = true;
    changed();
  }

  function afterPaint() {
    s.edited = s.edits.some((e) => e !== EDIT_NONE) || s.edited;
    paintTint();
    changed();
  }

  function undoOne() {
    const last = undo.pop();
    if (!last) return;
    if (last.kind === "paint") {
      for (let k = 0; k < last.indices.length; k++) s.edits[last.indices[k]] = last.old[k];
    } else if (last.kind === "found") {
      s.edits = last.edits;
    } else {
      s.crop = last.crop;
      s.cropChosen = last.chosen;
    }
    s.edited = s.edits.some((e) => e !== EDIT_NONE);
    paintTint();
    changed();
  }

  // ---- Keys ----

  function keyStep(e, unit) {
    return (e.shiftKey ? 10 : 1) * unit;
  }

  function onWaterKey(e) {
    const unit = Math.max(1, Math.round(s.crop.h / SCREEN_HEIGHT)); // one screen row
    const row = waterRow();
    const to = {
      ArrowUp: row - keyStep(e, unit),
      ArrowDown: row + keyStep(e, unit),
      PageUp: row - 10 * unit,
      PageDown: row + 10 * unit,
      Home: 1,
      End: photo.height,
    }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    setCrop(withWaterAt(to));
  }

  function onCropKey(e) {
    if (e.target !== ui.crop) return;
    const c = s.crop;
    const unit = Math.max(1, Math.round(c.w / SCREEN_WIDTH)); // one screen column
    const d = keyStep(e, unit);
    let next = null;
    if (e.key === "ArrowLeft") next = { ...c, x: c.x - d };
    else if (e.key === "ArrowRight") next = { ...c, x: c.x + d };
    else if (e.key === "ArrowUp") next = { ...c, y: c.y - d };
    else if (e.key === "ArrowDown") next = { ...c, y: c.y + d };
    else if (e.key === "+" || e.key === "=" || e.key === "-" || e.key === "−") {
      const grow = e.key === "+" || e.key === "=" ? 1.05 : 1 / 1.05;
      const w = Math.round(c.w * grow);
      next = { x: c.x + (c.w - w) / 2, y: c.y + (c.h - heightFor(w)) / 2, w };
    }
    if (!next) return;
    e.preventDefault();
    setCrop(placed(next));
  }

  // ---- Play, downloads, recording ----

  function play() {
    stillWanted = false;
    exactNow()
      .then((made) => page.play(made.files))
      .catch(failed);
  }

  function save(blob, name) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  async function downloadMask() {
    try {
      // The mask the zip is made with; unpainted, the sky the finder found.
      await exactNow();
      const o = options();
      if (!o.sky) o.sky = { width: s.gw, height: s.gh, bytes: skyGrid() };
      const answer = await exact.ask({ type: "mask", options: o });
      save(answer.png, page.folderName(photo.name) + "-sky.png");
    } catch (e) {
      failed(e);
    }
  }

  // A WebM of one whole run, through the browser's own MediaRecorder, from a
  // 4:3 copy of the playing area taken at every frame the program shows.
  async function record() {
    if (recording) {
      page.abandon();
      return;
    }
    if (typeof MediaRecorder === "undefined") return failed(new Error("this browser cannot record video"));
    let made;
    try {
      made = await exactNow();
    } catch (e) {
      return failed(e);
    }
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    const c = canvas.getContext("2d");
    c.imageSmoothingEnabled = false;
    const stream = canvas.captureStream(0);
    const track = stream.getVideoTracks()[0];
    const type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"].find((t) => MediaRecorder.isTypeSupported(t));
    const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: 2500000 });
    const chunks = [];
    recorder.ondataavailable = (e) => e.data.size && chunks.push(e.data);
    const screen = document.getElementById("screen");
    recording = { recorder, frames: 0 };
    ui.record.textContent = "Stop recording";
    ui.recordState.textContent = "Recording a whole run…";
    stillWanted = false;
    // Recording from here: every frame the track is given from now on.
    recorder.start();
    const stopped = new Promise((resolve) => (recorder.onstop = resolve));
    page.play(made.files, {
      interval: 1000 / RECORD_FPS,
      onFrame() {
        c.drawImage(screen, 0, 0, canvas.width, canvas.height);
        track.requestFrame();
        recording.frames++;
      },
      onEnd() {
        // The last frame reaches the recorder a moment after it is asked for.
        setTimeout(() => recorder.stop(), 1000 / RECORD_FPS);
      },
    });
    await stopped;
    const frames = recording.frames;
    recording = null;
    ui.record.textContent = "Record";
    ui.recordState.textContent = `Recorded ${frames} frames.`;
    save(new Blob(chunks, { type: "video/webm" }), page.folderName(photo.name) + ".webm");
  }

  // ---- Keeping the studio ----

  function scheduleSave() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(keep, 400);
  }

  async function keep() {
    if (!root || typeof indexedDB === "undefined") return;
    const record = {
      photo: photo.file.size <= KEEP_LIMIT ? photo.file : null,
      name: photo.name,
      size: photo.file.size,
      state: { ...s, edits: s.edits.slice() },
    };
    try {
      await dbDo("readwrite", (store) => store.put(record, "kept"));
      setFlag(true);
      ui.kept.textContent = record.photo
        ? "The studio is kept in this browser until you start over."
        : `The photo is larger than ${KEEP_LIMIT / 1048576} MB and is not kept in this browser: after a reload, drop it again.`;
    } catch (e) {
      ui.kept.textContent = "This browser keeps nothing of it: " + message(e);
    }
  }

  async function forget() {
    setFlag(false);
    try {
      await dbDo("readwrite", (store) => store.delete("kept"));
    } catch (e) {
      // Nothing kept.
    }
  }

  // ---- Opening and closing ----

  function mount() {
    root = document.createElement("section");
    root.id = "studio";
    root.setAttribute("aria-labelledby", "studio-heading");
    root.innerHTML = TEMPLATE;
    const q = (sel) => root.querySelector(sel);
    ui = {
      name: q(".photo-name"),
      kept: q(".kept"),
      editor: q(".editor"),
      photo: q(".photo"),
      tint: q(".tint"),
      crop: q(".crop"),
      water: q(".waterline"),
      undo: q(".undo"),
      found: q(".found"),
      pass: q(".pass"),
      passShown: q(".pass-shown"),
      dither: q(".dither input"),
      facts: q(".facts"),
      warnings: q(".warnings"),
      play: q(".play"),
      mask: q(".mask"),
      record: q(".record"),
      recordState: q(".record-state"),
      startOver: q(".start-over"),
    };
    q(".download-slot").replaceWith(page.download);
    page.download.classList.add("studio-download");
    page.room.appendChild(root);
    document.body.classList.add("studio-open");

    ui.editor.addEventListener("pointerdown", onPointerDown);
    ui.editor.addEventListener("pointermove", onPointerMove);
    ui.editor.addEventListener("pointerup", onPointerUp);
    ui.editor.addEventListener("pointercancel", onPointerUp);
    ui.water.addEventListener("keydown", onWaterKey);
    ui.crop.addEventListener("keydown", onCropKey);
    for (const radio of root.querySelectorAll("[name=studio-tool]"))
      radio.addEventListener("change", () => {
        s.tool = radio.value;
        ui.editor.dataset.tool = s.tool;
        scheduleSave();
      });
    for (const radio of root.querySelectorAll("[name=studio-brush]"))
      radio.addEventListener("change", () => {
        s.brush = Number(radio.value);
        scheduleSave();
      });
    ui.undo.addEventListener("click", undoOne);
    ui.found.addEventListener("click", () => {
      if (!s.edited) return;
      undo.push({ kind: "found", edits: s.edits });
      s.edits = new Uint8Array(s.gw * s.gh);
      s.edited = false;
      paintTint();
      changed();
    });
    for (const b of root.querySelectorAll("[data-pass]")) b.addEventListener("click", () => passChanged(Number(b.dataset.pass)));
    ui.pass.addEventListener("input", () => passChanged(Number(ui.pass.value)));
    ui.dither.addEventListener("change", () => {
      s.dither = ui.dither.checked;
      changed();
    });
    ui.play.addEventListener("click", play);
    ui.mask.addEventListener("click", downloadMask);
    ui.record.addEventListener("click", record);
    ui.startOver.addEventListener("click", close);
    page.download.addEventListener("click", onDownload, true);
    window.addEventListener("resize", layoutEditor);
  }

  // A click on Download scene while the whole photo's scene is not made yet
  // waits for it.
  function onDownload(e) {
    if (!root || (exactVersion === version && exactMade)) return;
    e.preventDefault();
    downloadWanted = true;
    scheduleExact(0);
  }

  function applyState() {
    ui.name.textContent = `${photo.name} · ${photo.width} × ${photo.height}`;
    root.querySelector(`[name=studio-tool][value=${s.tool}]`).checked = true;
    root.querySelector(`[name=studio-brush][value="${s.brush}"]`).checked = true;
    ui.editor.dataset.tool = s.tool;
    ui.dither.checked = s.dither;
    ui.pass.value = String(s.pass);
    ui.passShown.textContent = passName(s.pass);
    ui.photo.width = photo.viewWidth;
    ui.photo.height = photo.viewHeight;
    ui.photo.getContext("2d").drawImage(photo.view, 0, 0);
    ui.tint.width = s.gw;
    ui.tint.height = s.gh;
    paintTint();
    layoutEditor();
  }

  async function load(file, kept) {
    const [player, converter] = await Promise.all([page.player(), page.converter()]);
    if (!player) throw new Error("the player is not loaded");
    const next = { sketch: worker("sketch"), exact: worker("exact") };
    let opened;
    try {
      const [a, b] = await Promise.all([
        next.exact.ask({ type: "open", file, converter, player, side: 0 }),
        next.sketch.ask({ type: "open", file, converter, player, side: WORK_SIDE, view: VIEW_SIDE }),
      ]);
      opened = { ...a, workWidth: b.workWidth, workHeight: b.workHeight, view: b.view };
      opened.viewWidth = b.view.width;
      opened.viewHeight = b.view.height;
    } catch (e) {
      next.sketch.end();
      next.exact.end();
      throw e;
    }
    // What `new` plans for the photo, and the sky it finds for the crop
    // kept, if any.
    let planned;
    try {
      planned = (await next.exact.ask({ type: "plan", options: { dither: false, crop: null, waterLine: null, sky: null } })).plan;
    } catch (e) {
      next.sketch.end();
      next.exact.end();
      throw e;
    }
    teardown(false);
    sketch = next.sketch;
    exact = next.exact;
    photo = { file, name: file.name, ...opened };
    s = fresh(planned);
    finder = planned.sky.bytes;
    finderKey = null;
    if (kept && kept.gw === s.gw && kept.gh === s.gh && kept.edits && kept.edits.length === s.gw * s.gh) {
      s = { ...s, ...kept, edits: new Uint8Array(kept.edits) };
      if (s.cropChosen) {
        const again = await exact.ask({ type: "plan", options: { ...options(), sky: null } });
        finder = again.plan.sky.bytes;
      }
    }
    undo = [];
    version = 0;
    exactVersion = -1;
    shown = { version: -1, exact: false };
    await css;
    if (!root) mount();
    applyState();
  }

  // A dropped photo: the scene `new` makes of it plays at once, as it did
  // before the studio, and the studio opens beside it.
  async function open(file) {
    status.ready = false;
    report();
    await load(file, null);
    const folder = page.folderName(file.name);
    const made = await exact.ask({ type: "make", options: options(), pass: s.pass, zip: folder });
    exactVersion = version;
    exactMade = made;
    showWarnings(made.warnings);
    page.offerDownload(made.zip, folder + ".zip", "Download scene");
    page.notice(made.warnings.map((w) => `lagoon-scene: warning: ${folder}: ${w}`).join("\n"));
    shown = { version, exact: true };
    stillWanted = false;
    page.play(made.files);
    status.ready = true;
    status.readyAt = performance.now();
    report();
    keep();
  }

  // After a reload: the studio as it was kept, its still in the playing area.
  async function restore() {
    let kept;
    try {
      kept = await dbDo("readonly", (store) => store.get("kept"));
    } catch (e) {
      kept = null;
    }
    if (!kept || !kept.photo) {
      setFlag(false);
      if (kept) page.notice(`The studio's photo ${kept.name} was too large to keep: drop it again.`);
      return false;
    }
    const file = kept.photo instanceof File ? kept.photo : new File([kept.photo], kept.name);
    await load(file, kept.state);
    if (kept.state.edited || kept.state.cropChosen) undo = [];
    version = 1;
    stillWanted = true;
    status.lastChange = { version, at: performance.now(), previewShown: null, exactShown: null };
    requestSketch();
    scheduleExact(0);
    status.ready = true;
    status.readyAt = performance.now();
    report();
    return true;
  }

  function teardown(all) {
    clearTimeout(exactTimer);
    clearTimeout(saveTimer);
    if (sketch) sketch.end();
    if (exact) exact.end();
    sketch = exact = null;
    sketchBusy = exactBusy = sketchAgain = exactAgain = false;
    if (all && root) {
      window.removeEventListener("resize", layoutEditor);
      page.download.removeEventListener("click", onDownload, true);
      page.download.classList.remove("studio-download");
      document.getElementById("controls").insertBefore(page.download, document.getElementById("hint"));
      root.remove();
      root = ui = null;
      document.body.classList.remove("studio-open");
    }
  }

  async function close() {
    if (recording) page.abandon();
    teardown(true);
    photo = s = null;
    status.ready = false;
    await forget();
    page.status(null);
    page.closed();
  }

  return {
    open,
    restore,
    owns: (node) => !!root && root.contains(node),
  };
}
