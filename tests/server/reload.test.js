// Files changed on disk are reloaded: a rebuilt module, a broken one, an
// edited panel. Each test works on copies in a temporary folder.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

let browser;
test.before(async () => { browser = await s.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

async function waitFor(check, what, timeoutMs = 5000) {
  const t0 = Date.now();
  for (;;) {
    const v = await check();
    if (v) return Date.now() - t0;
    if (Date.now() - t0 > timeoutMs) throw new Error("timed out waiting for " + what);
    await s.sleep(50);
  }
}

// Replaces a file the way a build does: written beside it, then renamed.
function replaceFile(target, bytes) {
  fs.writeFileSync(target + ".new", bytes);
  fs.renameSync(target + ".new", target);
}

test("a module replaced on disk is reloaded, keeping the variables; a broken one keeps the last picture", async () => {
  const dir = s.tempCopy(["Orvane.Clock.gau"]);
  const file = path.join(dir, "Orvane.Clock.gau");
  const server = await s.startServer([file]);
  try {
    const page = await s.openPage(browser, server);
    assert.strictEqual((await s.getJson(server, "/api/state")).gauges[0].name, "Orvane.Clock");
    let r = await s.postJson(server, "/api/vars", { "61": 310 });
    assert.strictEqual(r.status, 200);

    // The "rebuilt" module: another gauge's build under the same file name.
    replaceFile(file, fs.readFileSync(path.join(s.dist, "orvane_airspeed.gau")));
    const took = await waitFor(async () => (await s.getJson(server, "/api/state")).gauges[0].name === "Orvane Airspeed Indicator", "the reload");
    assert.ok(took < 1500, `reload took ${took} ms`);
    const st = await s.getJson(server, "/api/state");
    assert.strictEqual(st.variables.find((v) => v.number === 61).value, 310, "variables were not kept");
    await page.waitForFunction(() => document.querySelector("#panel img").alt === "Orvane Airspeed Indicator");
    await page.waitForFunction(() => [...document.querySelectorAll("#log li")].some((li) => /reloaded/.test(li.textContent)));
    await s.settled(page, 0);
    const good = await s.grab(page, await page.locator("#panel img").boundingBox());

    // A broken build: the page shows one line and the last good picture stays.
    replaceFile(file, Buffer.from("MZ this is not a module"));
    await page.waitForSelector("#error:not([hidden])");
    const banner = await page.textContent("#error");
    assert.ok(!banner.includes("\n") && /Orvane\.Clock\.gau/.test(banner), banner);
    assert.match((await s.getJson(server, "/api/state")).error, /Orvane\.Clock\.gau/);
    await s.sleep(500);
    assert.strictEqual(s.differingPixels(good, await s.grab(page, await page.locator("#panel img").boundingBox())), 0);
    assert.strictEqual((await s.getJson(server, "/api/state")).gauges[0].name, "Orvane Airspeed Indicator");

    // Fixed again: the error goes.
    replaceFile(file, fs.readFileSync(path.join(s.dist, "Orvane.Clock.gau")));
    await page.waitForSelector("#error[hidden]", { state: "attached" });
    await page.waitForFunction(() => document.querySelector("#panel img").alt === "Orvane.Clock");
    assert.deepStrictEqual(page.errors, []);
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("an edited panel file is reloaded; a bad line is reported with its line number", async () => {
  const modules = fs.readdirSync(s.dist).filter((f) => f.endsWith(".gau"));
  const dir = s.tempCopy([...modules, "panel.cfg"]);
  const cfg = path.join(dir, "panel.cfg");
  const server = await s.startServer([cfg]);
  try {
    const before = await s.getJson(server, "/api/state");
    const clock = before.gauges.find((g) => g.module === "Orvane.Clock");
    const text = fs.readFileSync(cfg, "utf8");
    replaceFile(cfg, text.replace("gauge05=Orvane.Clock!Orvane.Clock, 35, 415, 130", "gauge05=Orvane.Clock!Orvane.Clock, 235, 415, 130"));
    await waitFor(async () => {
      const g = (await s.getJson(server, "/api/state")).gauges.find((x) => x.module === "Orvane.Clock");
      return g.rect.x > clock.rect.x + 100;
    }, "the moved clock");
    // A line with the next free key, naming a module that is not there.
    const placed = s.placedGauges(text);
    assert.strictEqual(before.gauges.length, placed.length);
    let next = placed.length;
    while (placed.some((k) => k.toLowerCase() === `gauge${String(next).padStart(2, "0")}`)) ++next;
    replaceFile(cfg, text + `gauge${String(next).padStart(2, "0")}=no_such_module!x, 0, 0\n`);
    await waitFor(async () => /panel\.cfg:\d+: unknown module 'no_such_module'/.test((await s.getJson(server, "/api/state")).error || ""), "the error");
    assert.strictEqual((await s.getJson(server, "/api/state")).gauges.length, placed.length);
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
