// A gauge that faults is stopped and shows its placeholder and reason on
// the page; the other gauges go on.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

test("a faulting gauge shows STOPPED and why; the clock goes on", async () => {
  const fixtures = process.env.FIXTURE_DIR;
  const dir = s.tempCopy(["Orvane.Clock.gau"]);
  fs.copyFileSync(path.join(fixtures, "BadModule.gau"), path.join(dir, "BadModule.gau"));
  fs.writeFileSync(path.join(dir, "panel.cfg"),
    "[Window00]\nsize_mm=400,200\ngauge00=BadModule!BadModule, 10, 10, 150, 150\n" +
    "gauge01=Orvane.Clock!Orvane.Clock, 200, 10, 150\n");
  const server = await s.startServer([path.join(dir, "panel.cfg")]);
  const browser = await s.launchBrowser();
  try {
    const page = await s.openPage(browser, server);
    assert.strictEqual(await page.locator(".stopped").count(), 0);
    // Mode 1: the module's needle callback writes outside its memory.
    assert.strictEqual((await s.postJson(server, "/api/vars", { "900": 1 })).status, 200);
    await page.waitForSelector(".stopped");
    const placeholder = await page.textContent(".stopped");
    assert.match(placeholder, /STOPPED/);
    const fault = (await s.getJson(server, "/api/state")).gauges[0].fault;
    assert.ok(fault && placeholder.includes(fault), `placeholder "${placeholder}" lacks the reason "${fault}"`);
    await page.waitForFunction(() => [...document.querySelectorAll("#log li")].some((li) => /stopped: BadModule!BadModule/.test(li.textContent)));
    // The clock still runs: its readout follows a variable set now.
    const before = await page.getAttribute('#panel img[data-gauge="1"]', "data-version");
    assert.strictEqual((await s.postJson(server, "/api/vars", { clock_readout: 42.5 })).status, 200);
    await page.waitForFunction((v) => document.querySelector('#panel img[data-gauge="1"]').dataset.version !== v, before);
    const texts = (await s.getJson(server, "/api/state")).gauges[1].elements.filter((e) => e.kind === "string").map((e) => e.text);
    assert.ok(texts.some((t) => t.includes("42")), texts.join("|"));
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await browser.close();
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
