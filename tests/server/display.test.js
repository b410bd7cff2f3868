// Cockpit displays in a real browser: a two-window panel with a background
// picture per window shown on two displays at once (/display?window=0 and
// ?window=1); needles follow a variable set through the API within two
// host frames; a tap on a mouse area sends its event; a window the panel
// does not have gets a message; a display comes back by itself after the
// server restarts. Then the shipped panel on a 2560 x 1440 display during
// the flight at 20x: the browser's drawing time per host frame, printed.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const s = require("./support");

const panelText = [
  "[Window Titles]",
  "Window00=Main",
  "Window01=Engines",
  "",
  "[Window00]",
  "file=main.bmp",
  "size_mm=400,240",
  "gauge00=orvane_airspeed!Orvane Airspeed Indicator, 10, 10, 200",
  "gauge01=Orvane.Clock!Orvane.Clock, 230, 40, 150",
  "",
  "[Window01]",
  "file=engines.bmp",
  "size_mm=260,140",
  "gauge00=Orvane.N1Eng1!Orvane.N1Eng1, 10, 10, 120",
  "gauge01=Orvane.FuelFlow1!Orvane.FuelFlow1, 135, 10, 120",
  "",
].join("\n");

function panelFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gaugehost-display-"));
  fs.writeFileSync(path.join(dir, "main.bmp"), s.bmp(80, 48, 24, (x, y) => (x < 40 ? 0x3A2A1A : 0x1A2A3A)));
  fs.writeFileSync(path.join(dir, "engines.bmp"), s.bmp(52, 28, 8, (x, y) => (y < 14 ? 0x40506A : 0x2A5A2A)));
  fs.writeFileSync(path.join(dir, "panel.cfg"), panelText);
  return dir;
}

async function openDisplay(context, server, query) {
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  // Every states message the display receives: its frame and which
  // elements it carried.
  await page.addInitScript(() => {
    window.ghSeen = [];
    const Real = window.EventSource;
    window.EventSource = class extends Real {
      constructor(url) {
        super(url);
        this.addEventListener("states", (ev) => {
          const m = JSON.parse(ev.data);
          window.ghSeen.push({f: m.f, keys: Object.keys(m.e)});
        });
      }
    };
  });
  await page.goto(server.url + "/display" + query);
  await page.waitForFunction(() => window.ghDisplay && window.ghDisplay.ready(), null, {timeout: 30000});
  return page;
}

async function waitFor(check, what, timeoutMs = 15000) {
  const t0 = Date.now();
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() - t0 > timeoutMs) throw new Error("timed out waiting for " + what);
    await s.sleep(25);
  }
}

// Gauge `name`'s needle elements, as the display names them ("gauge.element").
function needlesOf(state, name) {
  const g = state.gauges.find((x) => x.name === name);
  const keys = g.elements.map((e, i) => (e.kind === "needle" ? `${g.index}.${i}` : null)).filter((k) => k);
  assert.ok(keys.length, `${name} has a needle`);
  return {gauge: g.index, keys};
}

// Sets `vars` through the API and returns the last host frame before they
// were set (the answer says) and the first frame whose states, on the
// display, moved one of the needles `keys`.
async function followed(server, page, keys, vars) {
  const seen = await page.evaluate(() => window.ghSeen.length);
  const r = await s.postJson(server, "/api/vars", vars);
  assert.strictEqual(r.status, 200, r.body.toString());
  const before = JSON.parse(r.body.toString()).after_frame;
  const moved = await waitFor(() => page.evaluate(([from, ks, after]) => {
    const hit = window.ghSeen.slice(from).find((m) => m.f > after && m.keys.some((k) => ks.includes(k)));
    return hit ? hit.f : 0;
  }, [seen, keys, before]), `a needle of ${keys} to move`);
  return {before, moved};
}

let browser;
test.before(async () => { browser = await s.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

test("two windows on two displays at once: needles follow, taps reach mouse areas", async () => {
  const dir = panelFolder();
  const server = await s.startServer([path.join(dir, "panel.cfg"), "--gauges", s.dist]);
  const context = await browser.newContext({viewport: {width: 960, height: 540}, hasTouch: true});
  try {
    const [main, engines] = await Promise.all([openDisplay(context, server, "?window=0"),
                                               openDisplay(context, server, "?window=1")]);
    const state = await s.getJson(server, "/api/state");
    const scene = await main.evaluate(() => window.ghDisplay.drawing.scene);
    assert.deepStrictEqual(scene.windows.map((w) => [w.window, !!w.background]), [[0, true], [1, true]]);

    // Each display shows its own window's gauges, over its background.
    const shownOn = (page) => page.evaluate(() => {
      const d = window.ghDisplay.drawing;
      return d.scene.gauges.filter((g) => d.elements[g.index].some((e) => e)).map((g) => g.window);
    });
    assert.ok((await shownOn(main)).length > 0);
    const pixel = async (page, fx, fy) => {
      const png = await s.grab(page, {x: 0, y: 0, width: 960, height: 540});
      const at = 4 * (Math.floor(fy * 540) * 960 + Math.floor(fx * 960));
      return [...png.data.slice(at, at + 3)];
    };
    // Window 1 (260 x 140) fills the 960 x 540 screen's width; above and
    // below it is black; its background's upper half is blue-grey.
    assert.deepStrictEqual(await pixel(engines, 0.5, 0.02), [0, 0, 0]);
    const upper = await pixel(engines, 0.995, 0.3);
    assert.ok(Math.abs(upper[0] - 0x40) <= 2 && Math.abs(upper[2] - 0x6A) <= 2, `background: ${upper}`);

    // Needles follow a variable within two host frames, on both displays:
    // the airspeed (61, knots) on window 0, engine 1's rotor speed (136,
    // 16384 = 100 %) on window 1.
    const airspeed = needlesOf(state, "Orvane Airspeed Indicator");
    const grabBefore = await s.grab(main, {x: 0, y: 0, width: 480, height: 540});
    for (const [page, needle, vars] of [[main, airspeed, {61: 300}],
                                        [engines, needlesOf(state, "Orvane.N1Eng1"), {136: 15073}]]) {
      const {before, moved} = await followed(server, page, needle.keys, vars);
      console.log(`# ${JSON.stringify(vars)}: host frame ${before} on the display when set, needle moved in frame ${moved}`);
      assert.ok(moved - before <= 2, `the needle moved ${moved - before} frames after the set`);
    }
    await s.sleep(1500);
    const grabAfter = await s.grab(main, {x: 0, y: 0, width: 480, height: 540});
    assert.ok(s.differingPixels(grabBefore, grabAfter) > 50, "the airspeed needle moved on the screen");

    // A tap on the clock's readout "+" area sends its event.
    const g = state.gauges.find((x) => x.name === "Orvane.Clock");
    const area = g.areas.find((a) => !a.parent && a.event_name === "clock_readout_up");
    assert.ok(area, "the clock has its readout + area");
    const view = await main.evaluate(() => {
      const d = window.ghDisplay;
      const c = document.getElementById("gauges");
      return {k: d.drawing.scene.panel.click_scale, sx: c.width / c.clientWidth};
    });
    const tapAt = await main.evaluate(([x, y, k]) => {
      // The display's own map from design units to the screen.
      const c = document.getElementById("gauges");
      const w = window.ghDisplay.drawing.scene.windows[0];
      const s = Math.min(c.width / w.width, c.height / w.height);
      const ox = (c.width - w.width * s) / 2 - w.x * s, oy = (c.height - w.height * s) / 2;
      const dpr = c.width / c.clientWidth;
      return {x: (x / k * s + ox) / dpr, y: (y / k * s + oy) / dpr};
    }, [area.x + area.width / 2, area.y + area.height / 2, view.k]);
    await main.touchscreen.tap(tapAt.x, tapAt.y);
    await waitFor(async () => (await s.getJson(server, "/api/state")).log
      .some((l) => /^click .* on Orvane\.Clock.*event .*clock_readout_up/.test(l.text)),
      "the tap's event in the log: " + (await s.getJson(server, "/api/state")).log.map((l) => l.text).filter((t) => /click/.test(t)).join(" | "));

    // A window the panel does not have: a message, no drawing.
    const missing = await context.newPage();
    await missing.goto(server.url + "/display?window=5");
    await missing.waitForSelector("#message:not([hidden])");
    assert.match(await missing.textContent("#message"), /no window 5.*0, 1/);

    // The page's header links the displays.
    const page = await context.newPage();
    await page.goto(server.url + "/");
    await page.waitForSelector("body[data-ready=true]");
    const links = await page.$$eval("#displays a", (as) => as.map((a) => a.getAttribute("href")));
    assert.deepStrictEqual(links, ["/display", "/display?window=0", "/display?window=1"]);

    for (const p of [main, engines]) assert.deepStrictEqual(p.errors, []);
  } finally {
    await context.close();
    await s.stopServer(server);
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

test("a display comes back by itself after the server restarts", async () => {
  const dir = panelFolder();
  const file = path.join(dir, "panel.cfg");
  let server = await s.startServer([file, "--gauges", s.dist]);
  const port = server.hostPort.split(":").pop();
  const context = await browser.newContext({viewport: {width: 800, height: 450}});
  try {
    const page = await openDisplay(context, server, "?window=0");
    const first = await page.evaluate(() => window.ghDisplay.drawing.scene.generation);
    await s.stopServer(server);
    // The same port again (the display's URL), a little later.
    server = await startOnPort(file, port);
    await waitFor(() => page.evaluate((g) => {
      const d = window.ghDisplay;
      return d.drawing.scene.generation !== g && d.ready();
    }, first), "the display to follow the new server", 20000);
    const state = await s.getJson(server, "/api/state");
    const {before, moved} = await followed(server, page, needlesOf(state, "Orvane Airspeed Indicator").keys, {61: 95});
    assert.ok(moved - before <= 2);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await context.close();
    await s.stopServer(server);
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// gaugehost serve on a given port (the port the display knows).
async function startOnPort(file, port) {
  const {spawn} = require("node:child_process");
  for (let attempt = 0; attempt < 20; ++attempt) {
    const proc = spawn(s.gaugehost, ["serve", file, "--gauges", s.dist, "--port", port], {stdio: ["ignore", "pipe", "pipe"]});
    const url = await new Promise((resolve) => {
      let out = "";
      proc.stdout.on("data", (d) => { out += d; const m = out.match(/http:\/\/([^\s/]+)\//); if (m) resolve(m); });
      proc.on("exit", () => resolve(null));
    });
    if (url) {
      proc.url = url[0].replace(/\/$/, "");
      proc.hostPort = url[1];
      return proc;
    }
    await s.sleep(250);  // the port not free yet
  }
  throw new Error("could not serve on port " + port + " again");
}

test("the shipped panel on a 2560 x 1440 display during the flight: drawing time per host frame", async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg"), "--gauges", s.dist]);
  const context = await browser.newContext({viewport: {width: 2560, height: 1440}});
  try {
    const page = await openDisplay(context, server, "");
    await s.postJson(server, "/api/flight", {time: 0, speed: 20, play: true});
    await page.evaluate(() => { window.ghDisplay.stats.drawMs.length = 0; window.ghDisplay.stats.framesSeen = 0; });
    const made0 = (await s.getJson(server, "/api/state")).frames.count;
    await s.sleep(8000);
    const made = (await s.getJson(server, "/api/state")).frames.count - made0;
    const {drawMs, framesSeen} = await page.evaluate(() => window.ghDisplay.stats);
    await s.postJson(server, "/api/flight", {play: false});
    const sorted = [...drawMs].sort((a, b) => a - b);
    const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
    console.log(`# 2560 x 1440, flight at 20x, 8 s: ${made} host frames made, ${framesSeen} received, ` +
                `${drawMs.length} paints; drawing per paint: median ${q(0.5).toFixed(2)} ms, ` +
                `90th percentile ${q(0.9).toFixed(2)} ms, largest ${sorted[sorted.length - 1].toFixed(2)} ms`);
    assert.ok(drawMs.length > 0 && framesSeen > 0);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await context.close();
    await s.stopServer(server);
  }
});
