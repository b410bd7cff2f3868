// How close the browser's drawing of a gauge (the cockpit displays'
// drawing, draw.js, from the host's element states) comes to the host's own
// picture of the same state. For every gauge module of the gallery
// (docs/GALLERY.md: the shipped panel's gauges), in each of the gallery's
// states but the mouse-area pictures: the gauge served alone at its own
// size, the state set through the API, and once it has settled the
// browser's drawing at the gauge's own size (a gauge narrower than 64
// pixels at a whole multiple of it) compared pixel by pixel with
// /api/gauge/0.png. Printed per gauge and state: the share of pixels that
// differ by more than 48 levels in a channel (the scaled-drawing reference
// test's tolerance) and the largest difference.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { PNG } = require("pngjs");
const s = require("./support");

const tolerance = 48;
// The share of a picture's pixels allowed beyond the tolerance: what the
// drawing meets for every gauge and state (see the table it prints; the
// goal is 1 %).
const allowedShare = 0.01;

// The gallery's gauges and states: [{file, states: [{name, vars, failures}]}].
function galleryStates() {
  const text = fs.readFileSync(path.join(__dirname, "../../docs/GALLERY.md"), "utf8");
  const gauges = [];
  for (const line of text.split("\n")) {
    const heading = /^### .* — `([^`]+\.gau)`/.exec(line);
    if (heading) { gauges.push({file: heading[1], states: []}); continue; }
    const row = /^\| !\[([^\]]+)\]\([^)]*\) \|[^|]*\|([^|]*)\|$/.exec(line);
    if (!row || !gauges.length || row[2].includes("mouse areas outlined")) continue;
    const vars = {}, failures = [];
    for (const [, n, v] of row[2].matchAll(/`(\d+)=(-?[\d.]+)`/g)) vars[n] = Number(v);
    for (const [, k] of row[2].matchAll(/failure key (\d+) active/g)) failures.push(Number(k));
    gauges[gauges.length - 1].states.push({name: row[1], vars, failures});
  }
  return gauges;
}

// The browser's drawing of gauge 0 over the board, as the display layers
// it, `scale` output pixels per gauge pixel, `width` x `height` pixels, as
// PNG bytes; and the time the paint took.
async function browserDrawing(page, scale, width, height) {
  const out = await page.evaluate(([k, w, h]) => {
    const d = window.ghDisplay.drawing;
    const g = d.scene.gauges[0];
    const board = document.createElement("canvas"), gauges = document.createElement("canvas");
    board.width = gauges.width = w;
    board.height = gauges.height = h;
    const b = board.getContext("2d");
    b.fillStyle = `rgb(${d.scene.board.map((v) => Math.round(v * 255)).join(",")})`;
    b.fillRect(0, 0, w, h);
    d.allDirty();
    const t0 = performance.now();
    d.paint(gauges.getContext("2d"), [k * g.size[0] / g.width, 0, 0, k * g.size[1] / g.height, 0, 0], [0]);
    const ms = performance.now() - t0;
    b.drawImage(gauges, 0, 0);
    return {png: board.toDataURL("image/png"), ms};
  }, [scale, width, height]);
  return {png: PNG.sync.read(Buffer.from(out.png.split(",")[1], "base64")), ms: out.ms};
}

function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height)
    throw new Error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  let over = 0, largest = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let worst = 0;
    for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(a.data[i + c] - b.data[i + c]));
    if (worst > tolerance) ++over;
    largest = Math.max(largest, worst);
  }
  return {share: over / (a.width * a.height), largest};
}

// Waits until no states message has moved an element for `quietMs` and
// every picture has loaded; false if that does not happen in time.
async function settled(page, quietMs = 500, timeoutMs = 10000) {
  const t0 = Date.now();
  while (Date.now() - t0 < timeoutMs) {
    const quiet = await page.evaluate((q) => {
      const d = window.ghDisplay;
      return d.ready() && performance.now() - window.ghLastChange >= q;
    }, quietMs);
    if (quiet) return true;
    await s.sleep(50);
  }
  return false;
}

async function serveAlone(file, width) {
  const args = [path.join(s.dist, file), "--fps", "120"];
  if (width) args.push("--width", String(width));
  return s.startServer(args);
}

let browser;
test.before(async () => { browser = await s.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

test("the browser's drawing of every gallery state against the host's picture", {timeout: 900000}, async () => {
  const rows = [];
  const paints = [];
  for (const gauge of galleryStates()) {
    // Served alone at the gauge's own size (one design unit a pixel); a
    // gauge narrower than the server's smallest width (64) at the smallest
    // whole multiple of its size that is not.
    let server = await serveAlone(gauge.file, 0);
    const first = await s.getJson(server, "/api/state");
    const own = first.gauges[0].background.width;
    const scale = Math.ceil(64 / own);
    if (first.panel.width !== own * scale) {
      await s.stopServer(server);
      server = await serveAlone(gauge.file, own * scale);
    }
    const page = await browser.newPage({viewport: {width: 400, height: 300}});
    try {
      await page.addInitScript(() => {
        window.ghLastChange = performance.now();
        const Real = window.EventSource;
        window.EventSource = class extends Real {
          constructor(url) {
            super(url);
            this.addEventListener("states", (ev) => {
              if (Object.keys(JSON.parse(ev.data).e).length) window.ghLastChange = performance.now();
            });
          }
        };
      });
      await page.goto(server.url + "/display");
      await page.waitForFunction(() => window.ghDisplay && window.ghDisplay.ready(), null, {timeout: 15000});
      // Variables a state does not list are 0, as in the gallery.
      const used = new Set(gauge.states.flatMap((st) => Object.keys(st.vars)));
      for (const state of gauge.states) {
        const vars = Object.fromEntries([...used].map((n) => [n, state.vars[n] ?? 0]));
        assert.strictEqual((await s.postJson(server, "/api/vars", vars)).status, 200);
        assert.strictEqual((await s.postJson(server, "/api/failures", state.failures)).status, 200);
        await s.sleep(100);
        const still = await settled(page);
        let result = null;
        for (let attempt = 0; attempt < 5 && !result; ++attempt) {
          const before = await s.request(server, {path: "/api/gauge/0.png"});
          const host = PNG.sync.read(before.body);
          const drawn = await browserDrawing(page, scale, host.width, host.height);
          const after = await s.request(server, {path: "/api/gauge/0.png"});
          if (before.headers["x-gauge-version"] !== after.headers["x-gauge-version"]) continue;
          paints.push(drawn.ms);
          result = {scale, ...compare(drawn.png, host)};
        }
        assert.ok(result, `${state.name}: the gauge never held still for a comparison`);
        rows.push({gauge: gauge.file, state: state.name, settled: still, ...result});
      }
      assert.deepStrictEqual(await page.evaluate(() => window.ghDisplay.drawing.pending), 0);
    } finally {
      await page.close();
      await s.stopServer(server);
    }
  }
  console.log(`# browser drawing against the host's picture, at each gauge's own size\n` +
              `# (share of pixels differing by more than ${tolerance} levels in a channel; largest difference)`);
  console.log(`# ${"gauge".padEnd(26)} ${"state".padEnd(28)} ${"pixels".padStart(8)} ${"largest".padStart(7)}`);
  for (const r of rows)
    console.log(`# ${r.gauge.padEnd(26)} ${r.state.padEnd(28)} ${(100 * r.share).toFixed(2).padStart(7)}% ` +
                `${String(r.largest).padStart(7)}${r.scale > 1 ? `  (at ${r.scale}x its size)` : ""}` +
                `${r.settled ? "" : "  (still moving)"}`);
  const sorted = [...paints].sort((a, b) => a - b);
  console.log(`# one gauge painted at its own size: median ${sorted[sorted.length >> 1].toFixed(2)} ms`);
  const over = rows.filter((r) => r.share > allowedShare);
  assert.deepStrictEqual(over.map((r) => `${r.state}: ${(100 * r.share).toFixed(2)} %`), []);
});
