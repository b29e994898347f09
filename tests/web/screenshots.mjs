// The README's pictures of the studio, made in Debian's Chromium by
// tools/make-docs.sh:
//
//   node screenshots.mjs --site DIR --photo PICTURE --out DIR
//
// writes OUT/studio-desktop.png (1280 x 800) and OUT/studio-phone.png (390
// wide, the whole page) of the studio with PICTURE dropped on the page, its
// water line a little lower than found, a stroke of sky painted and the
// still by day (the desktop's) and at dusk (the phone's).
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";
import { serveSite } from "./serve.mjs";

const { values: opt } = parseArgs({ options: { site: { type: "string" }, photo: { type: "string" }, out: { type: "string" }, chromium: { type: "string" } } });
for (const name of ["site", "photo", "out"]) if (!opt[name]) throw new Error(`screenshots.mjs: --${name} is required`);
const chromiumPath = opt.chromium || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const WAIT = { timeout: 120000 };

const root = path.resolve(opt.site);
const server = await serveSite(root);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--headless", "--disable-gpu", "--hide-scrollbars"] });

const settled = (page) =>
  page.waitForFunction(() => {
    const s = window.lagoonTest.studio;
    return s && s.ready && s.exact && !window.lagoonTest.busy;
  }, null, WAIT);

async function shoot(viewport, file, { hasTouch = false, fullPage = false, time = "Day" } = {}) {
  const ctx = await browser.newContext({ viewport, hasTouch });
  const page = await ctx.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?test&fps=0`);
  await page.waitForFunction(() => window.lagoonTest && window.lagoonTest.state === "text", null, WAIT);
  await page.setInputFiles("#files", opt.photo);
  await settled(page);
  await page.waitForFunction(() => window.lagoonTest.state === "text", null, WAIT);
  const grip = await page.locator("#studio .waterline .grip").boundingBox();
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2 + 6, { steps: 3 });
  await page.mouse.up();
  await page.click("#studio label:has(input[value=sky])");
  const crop = await page.locator("#studio .crop").boundingBox();
  await page.mouse.move(crop.x + crop.width * 0.62, crop.y + crop.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(crop.x + crop.width * 0.8, crop.y + crop.height * 0.33, { steps: 6 });
  await page.mouse.up();
  await page.click(`#studio [data-pass]:text('${time}')`);
  await settled(page);
  await page.mouse.move(0, 0);
  await page.screenshot({ path: file, fullPage });
  await ctx.close();
  console.log(file);
}

try {
  fs.mkdirSync(opt.out, { recursive: true });
  await shoot({ width: 1280, height: 800 }, path.join(opt.out, "studio-desktop.png"));
  await shoot({ width: 390, height: 844 }, path.join(opt.out, "studio-phone.png"), { hasTouch: true, fullPage: true, time: "Dusk" });
} finally {
  await browser.close();
  server.close();
}
