// The page in a real browser: the panel shows, a slider moves a needle, a
// click goes through a gauge's mouse areas, hovering shows an area.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

let server, browser, page, state;

// The page's rectangle of a gauge, in page pixels (the panel is shown at
// its own size, so panel pixels and page pixels agree).
async function gaugeClip(index) {
  const box = await page.locator(`#panel img[data-gauge="${index}"]`).boundingBox();
  return { x: Math.round(box.x), y: Math.round(box.y), width: Math.round(box.width), height: Math.round(box.height) };
}

// A point of a gauge's background in page pixels.
async function pagePoint(gauge, gx, gy) {
  const panel = await page.locator("#panel").boundingBox();
  const g = state.gauges[gauge];
  return { x: panel.x + g.rect.x + (gx + 0.5) * g.rect.width / g.background.width,
           y: panel.y + g.rect.y + (gy + 0.5) * g.rect.height / g.background.height };
}

const index = (module) => state.gauges.findIndex((g) => g.module === module);

test.before(async () => {
  server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  browser = await s.launchBrowser();
  page = await s.openPage(browser, server);
  state = await s.getJson(server, "/api/state");
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) assert.strictEqual(await s.stopServer(server), 0);
});

test("the page shows every gauge of the panel, drawn", async () => {
  assert.strictEqual(await page.locator("#panel img").count(), state.gauges.length);
  const placed = s.placedGauges(fs.readFileSync(path.join(s.dist, "panel.cfg"), "utf8"));
  assert.deepStrictEqual(state.gauges.map((g) => g.key), placed);
  // The page's pictures are the server's panel picture, gauge by gauge.
  const { PNG } = require("pngjs");
  const frame = PNG.sync.read((await s.request(server, { path: "/api/frame.png" })).body);
  const panel = await page.locator("#panel").boundingBox();
  const shot = await s.grab(page, { x: panel.x, y: panel.y, width: frame.width, height: frame.height });
  assert.ok(s.differingPixels(shot, frame) < frame.width * frame.height * 0.02,
            "page and /api/frame.png differ");
  // Not an empty board: the airspeed dial has light marks on a dark face.
  const clip = await gaugeClip(index("orvane_airspeed"));
  const dial = await s.grab(page, clip);
  let light = 0;
  for (let i = 0; i < dial.data.length; i += 4) if (dial.data[i] > 200 && dial.data[i + 1] > 200) ++light;
  assert.ok(light > 200, `only ${light} light pixels on the airspeed dial`);
  assert.deepStrictEqual(page.errors, []);
});

test("moving the airspeed slider moves the needle", async () => {
  const g = index("orvane_airspeed");
  await page.locator(`details[data-key="${state.gauges[g].key}"]`).evaluate((d) => { d.open = true; });
  const slider = page.locator(`details[data-key="${state.gauges[g].key}"] input[type=range][data-var="61"]`);
  await slider.fill("120");
  await s.settled(page, g);
  const slow = await s.grab(page, await gaugeClip(g));
  const needles = (st) => st.gauges[g].elements.filter((e) => e.kind === "needle").map((e) => e.angle).join(" ");
  const anglesAt120 = needles(await s.getJson(server, "/api/state"));
  await slider.fill("330");
  await s.settled(page, g);
  const fast = await s.grab(page, await gaugeClip(g));
  const changed = s.differingPixels(slow, fast);
  assert.ok(changed > 300, `only ${changed} pixels changed`);
  const st = await s.getJson(server, "/api/state");
  assert.strictEqual(st.variables.find((v) => v.number === 61).value, 330);
  assert.notStrictEqual(needles(st), anglesAt120);
  // Only the airspeed gauge changed: its neighbours' pictures stayed.
  const neighbour = index("Orvane.TurnCoord");
  const before = await page.getAttribute(`#panel img[data-gauge="${neighbour}"]`, "data-version");
  await slider.fill("200");
  await s.settled(page, g);
  assert.strictEqual(await page.getAttribute(`#panel img[data-gauge="${neighbour}"]`, "data-version"), before);
});

test("a click on the clock's readout changes the readout", async () => {
  const g = index("Orvane.Clock");
  const readoutText = async () => (await s.getJson(server, "/api/state")).gauges[g].elements
      .filter((e) => e.kind === "string").map((e) => e.text).join("|");
  const before = await readoutText();
  await s.settled(page, g);
  const clip = await gaugeClip(g);
  const picBefore = await s.grab(page, clip);
  // The right half of the readout box (87,163; 140 x 48) raises its value.
  const p = await pagePoint(g, 87 + 105, 163 + 24);
  await page.mouse.click(p.x, p.y);
  await page.waitForFunction(() => [...document.querySelectorAll("#log li")].some((li) => /Orvane\.Clock.*event clock_readout_up \(0x100FD\)/.test(li.textContent)));
  await s.settled(page, g);
  const after = await readoutText();
  assert.notStrictEqual(after, before);
  assert.ok(s.differingPixels(picBefore, await s.grab(page, clip)) > 20, "the readout's pixels did not change");
});

test("hovering the HSI's heading knob shows its help id and event", async () => {
  const g = index("Orvane_hsi");
  const gx = 320, gy = 300;
  // What the command-line click reports for the same pixel is the oracle.
  const out = execFileSync(s.gaugehost, ["click", path.join(s.dist, "Orvane_hsi.gau"), String(gx), String(gy)]).toString();
  const help = out.match(/help id: (0x[0-9A-F]+)/)[1];
  const [, eventName, event] = out.match(/event: (\S+) \((0x[0-9A-F]+)\)/);
  const p = await pagePoint(g, gx, gy);
  await page.mouse.move(p.x - 5, p.y);
  await page.mouse.move(p.x, p.y);
  await page.waitForFunction((h) => !document.getElementById("tip").hidden &&
                                    document.getElementById("tip").textContent.includes(h), help);
  const tip = await page.textContent("#tip");
  assert.match(tip, new RegExp(`help id ${help}`));
  assert.match(tip, new RegExp(`event ${eventName} \\(${event}\\)`));
  assert.ok(await page.locator("#overlay rect.hot").count() === 1, "no outline of the hovered area");
});
