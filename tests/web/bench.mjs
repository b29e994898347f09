// What the page costs, in Debian's Chromium, printed as medians (no test
// here asserts a time):
//
//   node bench.mjs first-frame --site DIR [--before DIR] [--runs 15]
//   node bench.mjs still --site DIR [--megapixels 24] [--drags 15]
//
// first-frame  loads the page afresh (a new browser context each time, so
//              nothing is cached) from a local server and takes the time from
//              the start of navigation to the first frame put on the canvas.
//              With --before, a second site (say main's) is loaded in turn
//              with the first, so both are measured side by side in one run.
// still        drops a photo of that many megapixels on the page, waits for
//              the studio, then drags the water line with the mouse, again
//              and again, and takes the time from the pointer's release to
//              the still shown in the playing area for that line.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";
import { serveSite } from "./serve.mjs";

const CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

const { positionals, values: opt } = parseArgs({
  allowPositionals: true,
  options: {
    site: { type: "string" },
    before: { type: "string" },
    runs: { type: "string", default: "15" },
    megapixels: { type: "string", default: "24" },
    drags: { type: "string", default: "15" },
    chromium: { type: "string" },
  },
});
const what = positionals[0];
if (!["first-frame", "still"].includes(what) || !opt.site) {
  console.error("usage: node bench.mjs first-frame --site DIR [--before DIR] [--runs N]\n" + "       node bench.mjs still --site DIR [--megapixels N] [--drags N]");
  process.exit(2);
}
const chromiumPath = opt.chromium || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();

const serve = (root) => serveSite(root);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => x.toFixed(1) + " ms";

// The program shows its first frame with the second putImageData of a run
// (the first is the mode set's empty screen), in every version of the page.
const FIRST_FRAME_PROBE = () => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  let calls = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (++calls === 2) window.benchFirstFrame = performance.now();
  };
};

async function firstFrame(browser) {
  const sites = [["this site", opt.site], ...(opt.before ? [["before", opt.before]] : [])];
  const servers = await Promise.all(sites.map(([, dir]) => serve(path.resolve(dir))));
  const times = sites.map(() => []);
  const runs = Number(opt.runs);
  for (let run = 0; run < runs; run++) {
    for (let s = 0; s < sites.length; s++) {
      // Turn about, and the other way round every second run.
      const k = run % 2 ? sites.length - 1 - s : s;
      const ctx = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await ctx.newPage();
      await page.addInitScript(FIRST_FRAME_PROBE);
      await page.goto(`http://127.0.0.1:${servers[k].address().port}/`);
      times[k].push(await page.waitForFunction(() => window.benchFirstFrame, null, { timeout: 60000 }).then((h) => h.jsonValue()));
      await ctx.close();
    }
  }
  for (const server of servers) server.close();
  console.log(`first frame after the start of navigation, median of ${runs} loads each:`);
  sites.forEach(([name, dir], k) => console.log(`  ${name.padEnd(10)} ${ms(median(times[k])).padStart(10)}   (${dir})`));
  if (opt.before) console.log(`  ratio      ${(median(times[0]) / median(times[1])).toFixed(3)} (this site / before)`);
}

async function still(browser) {
  const server = await serve(path.resolve(opt.site));
  const ctx = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await ctx.newPage();
  page.on("pageerror", (e) => console.error("page error:", String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/?test&fps=0`);
  await page.waitForFunction(() => window.lagoonTest && window.lagoonTest.state === "text", null, { timeout: 60000 });
  // A photo the browser makes itself: a sky over a lake and its shore, with
  // grain everywhere so that no part of it compresses to nothing.
  const megapixels = Number(opt.megapixels);
  const made = await page.evaluate(async (mp) => {
    const width = Math.round(Math.sqrt((mp * 1e6 * 4) / 3));
    const height = Math.round((width * 3) / 4);
    const canvas = new OffscreenCanvas(width, height);
    const c = canvas.getContext("2d");
    const sky = c.createLinearGradient(0, 0, 0, height * 0.45);
    sky.addColorStop(0, "#2a5ac8");
    sky.addColorStop(1, "#b6d0f0");
    c.fillStyle = sky;
    c.fillRect(0, 0, width, height * 0.45);
    c.fillStyle = "#3c6828";
    c.fillRect(0, height * 0.45, width, height * 0.15);
    c.fillStyle = "#30507a";
    c.fillRect(0, height * 0.6, width, height * 0.4);
    const grain = c.getImageData(0, 0, width, height);
    let s = 12345;
    for (let i = 0; i < grain.data.length; i += 4) {
      s = (s * 1103515245 + 12345) >>> 0;
      const g = ((s >>> 16) & 15) - 8;
      grain.data[i] += g;
      grain.data[i + 1] += g;
      grain.data[i + 2] += g;
    }
    c.putImageData(grain, 0, 0);
    const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
    const file = new File([blob], "bench.jpg", { type: "image/jpeg" });
    const transfer = new DataTransfer();
    transfer.items.add(file);
    const dropAt = performance.now();
    for (const type of ["dragenter", "dragover", "drop"])
      document.getElementById("stage").dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    return { width, height, bytes: blob.size, dropAt };
  }, megapixels);
  await page.waitForFunction(() => window.lagoonTest.studio && window.lagoonTest.studio.ready && window.lagoonTest.studio.exact, null, { timeout: 120000 });
  const opened = await page.evaluate(() => window.lagoonTest.studio.readyAt);
  console.log(`photo: ${made.width} x ${made.height} (${(made.width * made.height / 1e6).toFixed(1)} MP, JPEG of ${(made.bytes / 1e6).toFixed(1)} MB)`);
  console.log(`  studio ready with its first still: ${ms(opened - made.dropAt)} after the drop`);

  const drags = Number(opt.drags);
  const preview = [];
  const exact = [];
  for (let i = 0; i < drags; i++) {
    const line = await page.locator("#studio .waterline .grip").boundingBox();
    const x = line.x + line.width / 2;
    const y = line.y + line.height / 2;
    const before = await page.evaluate(() => window.lagoonTest.studio.stills);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y + (i % 2 ? -12 : 12), { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction((n) => window.lagoonTest.studio.stills > n && window.lagoonTest.studio.exact, before, { timeout: 120000 });
    const t = await page.evaluate(() => window.lagoonTest.studio.lastChange);
    preview.push(t.previewShown - t.at);
    exact.push(t.exactShown - t.at);
  }
  console.log(`after a drag of the water line (the pointer released), median of ${drags}:`);
  console.log(`  still from the working copy shown   ${ms(median(preview)).padStart(10)}   (goal: at most 150 ms)`);
  console.log(`  still from the whole photo shown    ${ms(median(exact)).padStart(10)}`);
  await ctx.close();
  server.close();
}

const browser = await chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_FLAGS });
try {
  if (what === "first-frame") await firstFrame(browser);
  else await still(browser);
} finally {
  await browser.close();
}
