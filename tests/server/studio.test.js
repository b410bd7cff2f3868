// The panel studio driven as a panel builder would: a panel file with three
// windows, background pictures, comments (also after gauge lines), CRLF
// line ends and a [Views] section; gauges dragged, nudged, resized, added,
// removed (the later ones renumbered), one step undone, a window resized,
// saved; the file then differs from the original in exactly those lines.
// Then: Over/Under and snapping keeping each line whole and whole numbers,
// saving without an edit, the original kept, gaps in the numbering shown
// as the host loads them, a file changed on disk, leaving with edits,
// read-only serving, and the page at phone to wide-screen widths.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const s = require("./support");

const original = [
  "; Studio test panel",
  "[Window Titles]",
  "Window00=Main Panel",
  "Window01=Overhead",
  "",
  "[Views]",
  "VIEW_FORWARD_WINDOWS=MAIN_PANEL",
  "",
  "[Window00]",
  "file=main.bmp",
  "size_mm=800,400",
  "position=7",
  "visible=1",
  "ident=MAIN_PANEL",
  "// flight instruments",
  "gauge00=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed",
  "gauge01=Orvane.Clock!Orvane.Clock, 200, 20, 120   ; the clock",
  "gauge02=orvane_stall!orvane_stall, 400, 20, 60 // stall light",
  "gauge03=Orvane.Trim!Orvane.Trim.gau, 600, 20, 40",
  "",
  "[Window01]",
  "file=overhead.bmp",
  "size_mm=300,200",
  "visible=0",
  "ident=10050",
  "gauge00=orvane_reverser!orvane_reverser, 10, 10, 110 ; reverser",
  "",
  "[Window02]",
  "size_mm=200,100",
  "gauge00=orvane_flaps!orvane_flaps, 10, 10, 60 ; flaps",
  "gauge01=orvane_speedbrake!orvane_speedbrake, 100, 10, 50 ; speedbrake",
  "",
].join("\r\n");

function panelFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gaugehost-studio-"));
  // Brown with a black (see-through) hole; grey-blue over green.
  fs.writeFileSync(path.join(dir, "main.bmp"), s.bmp(80, 40, 8, (x, y) => (x > 30 && x < 50 && y > 10 && y < 30 ? 0 : 0x5A3C1E)));
  fs.writeFileSync(path.join(dir, "overhead.bmp"), s.bmp(30, 20, 24, (x, y) => (y < 10 ? 0x40506A : 0x2A5A2A)));
  fs.writeFileSync(path.join(dir, "panel.cfg"), original);
  return dir;
}

async function waitFor(check, what, timeoutMs = 8000) {
  const t0 = Date.now();
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() - t0 > timeoutMs) throw new Error("timed out waiting for " + what);
    await s.sleep(50);
  }
}

// Clicks `button` and waits for the studio's answer to the save it starts:
// its status line saying ok.
async function expectSaved(page, button) {
  await page.evaluate(() => { document.getElementById("studio-status").className = "waiting"; });
  await page.click(button);
  const status = page.locator("#studio-status");
  try {
    await page.waitForSelector("#studio-status.ok, #studio-status.bad", { timeout: 10000 });
  } finally {
    assert.strictEqual(await status.getAttribute("class"), "ok",
                       `${await status.textContent()} ${page.errors.join(" | ")}`);
  }
}

async function openStudio(browser, server) {
  const page = await s.openPage(browser, server);
  await page.click("#edit");
  await page.waitForSelector("#edit-window .eg img");
  return page;
}

// Panel units per page pixel in the window being edited.
async function scale(page, windowWidth) {
  return windowWidth / (await page.locator("#edit-window").boundingBox()).width;
}

// Drags from the middle of `selector` by (du, dv) panel units; Alt: no snapping.
async function drag(page, selector, du, dv, k) {
  const b = await page.locator(selector).boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  await page.keyboard.down("Alt");
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 5; ++i) await page.mouse.move(x + (du / k) * i / 5, y + (dv / k) * i / 5);
  await page.mouse.up();
  await page.keyboard.up("Alt");
}

const gaugeBox = (key) => `#edit-window .eg[data-key="${key}"]`;

let browser;
test.before(async () => { browser = await s.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

test("a panel laid out in the studio is saved changing exactly the edited lines", async () => {
  const dir = panelFolder();
  const file = path.join(dir, "panel.cfg");
  const server = await s.startServer([file, "--gauges", s.dist]);
  try {
    const page = await openStudio(browser, server);
    assert.match(await page.textContent("#file"), /panel\.cfg$/);
    // The live view shows both windows side by side over their pictures:
    // brown with a see-through hole in the first, blue-grey in the second.
    const { PNG } = require("pngjs");
    const board = PNG.sync.read((await s.request(server, { path: "/api/board.png" })).body);
    const at = (x, y) => { const i = 4 * (y * board.width + x); return (board.data[i] << 16) | (board.data[i + 1] << 8) | board.data[i + 2]; };
    const unit = board.width / (800 + 0.03 * 400 + 300 + 0.03 * 400 + 200);
    assert.strictEqual(at(Math.round(10 * unit), Math.round(390 * unit)), 0x5A3C1E);
    assert.notStrictEqual(at(Math.round(400 * unit), Math.round(200 * unit)), 0x5A3C1E);  // the hole
    assert.strictEqual(at(Math.round((812 + 150) * unit), Math.round(20 * unit)), 0x40506A);
    assert.match(await page.locator("#panel").evaluate((p) => p.style.backgroundImage), /\/api\/board\.png/);
    // Windows as tabs, named by their titles, each over its background.
    assert.deepStrictEqual(await page.locator("#tabs .tab").allTextContents(), ["Main Panel", "Overhead", "Window02"]);
    assert.strictEqual(await page.locator("#edit-window .eg").count(), 4);
    assert.match(await page.locator("#edit-window").evaluate((e) => e.style.backgroundImage), /\/api\/background\/0\.png/);
    const k = await scale(page, 800);

    // Drag the airspeed 50 units right, nudge it down 1 and then 10.
    await drag(page, gaugeBox("gauge00"), 50, 0, k);
    assert.strictEqual(Number(await page.inputValue("#sel-x")), 70);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Shift+ArrowDown");
    assert.strictEqual(Number(await page.inputValue("#sel-y")), 31);

    // Resize the clock by its bottom-right handle, 30 units wider: its
    // line gives no height, so the aspect is kept.
    await page.click(gaugeBox("gauge01"));
    const h0 = Number(await page.inputValue("#sel-h"));
    await drag(page, gaugeBox("gauge01") + " .handle.se", 30, 0, k);
    assert.strictEqual(Number(await page.inputValue("#sel-w")), 150);
    assert.ok(Math.abs(Number(await page.inputValue("#sel-h")) - h0 * 150 / 120) < 0.02);

    // Add the flap indicator from the module list and place it by numbers.
    const flaps = page.locator('#modules li[data-module="orvane_flaps"]');
    assert.match(await flaps.textContent(), /orvane_flaps/);
    assert.ok(await flaps.locator("img").evaluate((i) => i.complete && i.naturalWidth > 0), "no thumbnail");
    await flaps.click();
    assert.match(await page.textContent("#sel-name"), /^gauge04 — orvane_flaps!orvane_flaps/);
    for (const [id, v] of [["#sel-x", "700"], ["#sel-y", "300"], ["#sel-w", "60"]]) {
      await page.fill(id, v);
      await page.press(id, "Enter");
    }

    // Remove the trim and the stall light, then undo one step: the stall
    // light is back. Each removal renumbers the gauges after it: the flap
    // indicator goes from gauge04 to gauge03, to gauge02 and back.
    const moduleOf = async (key) => (await page.getAttribute(gaugeBox(key), "title")).split("!")[0];
    await page.click(gaugeBox("gauge03"));
    await page.keyboard.press("Delete");
    assert.strictEqual(await moduleOf("gauge03"), "gauge03: orvane_flaps");
    await page.click(gaugeBox("gauge02"));
    await page.keyboard.press("Delete");
    assert.strictEqual(await moduleOf("gauge02"), "gauge02: orvane_flaps");
    assert.strictEqual(await page.locator(gaugeBox("gauge03")).count(), 0);
    await page.click("#undo");
    assert.strictEqual(await moduleOf("gauge02"), "gauge02: orvane_stall");
    assert.strictEqual(await moduleOf("gauge03"), "gauge03: orvane_flaps");
    assert.strictEqual(await page.locator(gaugeBox("gauge04")).count(), 0);

    // The overhead window is 20 units wider.
    await page.click('#tabs .tab[data-window="1"]');
    assert.strictEqual(await page.locator("#edit-window .eg").count(), 1);
    await page.fill("#win-width", "320");
    await page.press("#win-width", "Enter");

    // Layout warnings as they stand: the airspeed now overlaps the clock.
    await waitFor(async () => (await page.textContent("#layout-warnings")).includes("gauge01 (Orvane.Clock) overlaps gauge00"),
                  "the overlap warning");

    await expectSaved(page, "#save");
    const lines = original.split("\r\n");
    lines[15] = "gauge00=orvane_airspeed!Orvane Airspeed Indicator, 70, 31, 150 ; airspeed";
    lines[16] = "gauge01=Orvane.Clock!Orvane.Clock, 200, 20, 150   ; the clock";
    lines.splice(18, 1, "gauge03=orvane_flaps!orvane_flaps, 700, 300, 60");
    lines[22] = "size_mm=320,200";
    const saved = fs.readFileSync(file, "latin1");
    assert.strictEqual(saved, lines.join("\r\n"));
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), original);
    assert.deepStrictEqual(fs.readdirSync(dir).sort(), ["main.bmp", "overhead.bmp", "panel.cfg", "panel.cfg.bak"]);

    // The live panel shows the saved layout; saving again without an edit
    // writes nothing, and the original stays the backup.
    await waitFor(async () => (await s.getJson(server, "/api/state")).gauges.length === 7, "the saved panel live");
    const stamp = fs.statSync(file).mtimeMs;
    await expectSaved(page, "#save");
    assert.match(await page.textContent("#studio-status"), /^Nothing to save: .*panel\.cfg is unchanged: nothing written$/);
    assert.strictEqual(fs.readFileSync(file, "latin1"), saved);
    assert.strictEqual(fs.statSync(file).mtimeMs, stamp);
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), original);
    assert.match(server.output().err, /^gaugehost: studio: saved \S*panel\.cfg: 3 lines changed, 1 added, 1 removed \(the file before kept as \S*panel\.cfg\.bak\)$/m);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The lines of `text`, CRLF kept apart.
const crlfLines = (text) => text.split("\r\n");

test("the original survives, lines stay whole, numbers whole, and the preview loads what a host loads", async () => {
  const dir = panelFolder();
  const file = path.join(dir, "panel.cfg");
  const server = await s.startServer([file, "--gauges", s.dist]);
  try {
    const page = await openStudio(browser, server);
    const k = await scale(page, 800);

    // The module filter filters.
    await page.fill("#module-filter", "flap");
    const shown = await page.locator("#modules li:visible").allTextContents();
    assert.ok(shown.length >= 1 && shown.every((t) => /flap/i.test(t)), shown.join(" | "));
    assert.ok(await page.locator("#modules li").count() > shown.length);
    await page.fill("#module-filter", "");
    assert.strictEqual(await page.locator("#modules li:visible").count(), await page.locator("#modules li").count());

    // Over: the airspeed is drawn over the clock; the two lines swap whole.
    await page.click(gaugeBox("gauge00"));
    await page.click("#over");
    assert.match(await page.textContent("#sel-name"), /^gauge01 — orvane_airspeed/);

    // The stall light dragged (snapping on) under the gauge whose bottom
    // edge is not a whole unit: it lands on that edge, in whole units.
    const modules = (await s.getJson(server, "/api/modules")).modules;
    const aspect = (name) => { const m = modules.find((x) => x.module.toLowerCase() === name.toLowerCase()); return m.background_height / m.background_width; };
    const bottoms = [["gauge00", 200, 20 + 120 * aspect("Orvane.Clock")], ["gauge01", 20, 20 + 150 * aspect("orvane_airspeed")]];
    const [, left, bottom] = bottoms.find(([, , b]) => !Number.isInteger(b)) || assert.fail("no fractional edge");
    const b = await page.locator(gaugeBox("gauge02")).boundingBox();
    const [dx, dy] = [(left - 400) / k, (bottom + 1.5 - 20) / k];
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 8; ++i) await page.mouse.move(b.x + b.width / 2 + dx * i / 8, b.y + b.height / 2 + dy * i / 8);
    await page.mouse.up();
    const [x, y] = [Number(await page.inputValue("#sel-x")), Number(await page.inputValue("#sel-y"))];
    assert.deepStrictEqual([x, y], [left, Math.round(bottom)], `bottom edge ${bottom}`);
    await page.waitForFunction(() => document.body.dataset.checked === JSON.stringify(studio.state.windows));
    assert.doesNotMatch(await page.textContent("#layout-warnings"), /gauge02 \(orvane_stall\) overlaps/);

    await expectSaved(page, "#save");
    const first = crlfLines(original);
    [first[15], first[16]] = ["gauge00=Orvane.Clock!Orvane.Clock, 200, 20, 120   ; the clock",
                              "gauge01=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed"];
    first[17] = `gauge02=orvane_stall!orvane_stall, ${left}, ${Math.round(bottom)}, 60 // stall light`;
    const saved = fs.readFileSync(file, "latin1");
    assert.strictEqual(saved, first.join("\r\n"));
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), original);

    // A second save without a change writes nothing: the backup is still
    // the original's bytes.
    await expectSaved(page, "#save");
    assert.match(await page.textContent("#studio-status"), /^Nothing to save/);
    assert.strictEqual(fs.readFileSync(file, "latin1"), saved);
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), original);

    // Delete in the middle: the gauges after it take the numbers down one,
    // each with its line; no gap, so the host loads every one.
    await page.click(gaugeBox("gauge01"));
    await page.keyboard.press("Delete");
    assert.deepStrictEqual(await page.locator("#edit-window .eg").evaluateAll((els) => els.map((e) => e.title)),
                           ["gauge00: Orvane.Clock!Orvane.Clock", "gauge01: orvane_stall!orvane_stall",
                            "gauge02: Orvane.Trim!Orvane.Trim.gau"]);
    await page.waitForFunction(() => document.body.dataset.checked === JSON.stringify(studio.state.windows));
    assert.doesNotMatch(await page.textContent("#layout-warnings"), /not loaded/);
    await expectSaved(page, "#save");
    const third = [...first];
    third.splice(16, 3, first[17].replace("gauge02=", "gauge01="), first[18].replace("gauge03=", "gauge02="));
    assert.strictEqual(fs.readFileSync(file, "latin1"), third.join("\r\n"));
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), original);
    const live = async () => (await s.getJson(server, "/api/state")).gauges.map((g) => g.name);
    await waitFor(async () => (await live()).length === 6, "the saved panel live");
    assert.match(server.output().err, /^gaugehost: studio: saved \S*panel\.cfg: 2 lines changed, 0 added, 1 removed$/m);

    // A gap written by hand: the host loads the gauges up to it; the live
    // panel, the studio and `panel` agree and say why.
    const gap = third.join("\r\n").replace("gauge01=orvane_speedbrake", "gauge03=orvane_speedbrake");
    fs.writeFileSync(file + ".new", gap);
    fs.renameSync(file + ".new", file);
    await waitFor(async () => (await live()).length === 5, "the reload");
    await page.click('#tabs .tab[data-window="2"]');
    await page.waitForSelector(`${gaugeBox("gauge03")}.unloaded`);
    assert.strictEqual(await page.locator("#edit-window .eg.unloaded").count(), 1);
    const why = "no gauge01 before gauge03: gauge03 is not loaded (a host reads gauges up to the first missing number)";
    await waitFor(async () => (await page.textContent("#layout-warnings")).includes(why), "the warning on the page");
    await waitFor(async () => (await page.locator("#panel img").count()) === 5, "the live view of the loaded gauges");
    const { spawnSync } = require("node:child_process");
    const cli = spawnSync(s.gaugehost, ["panel", file, "--gauges", s.dist, "-o", path.join(dir, "p.png")], { encoding: "utf8", timeout: 60000 });
    assert.strictEqual(cli.status, 0, cli.stderr);
    const warningsOf = (text) => text.split("\n").filter((l) => l.startsWith("gaugehost: warning: "));
    assert.ok(warningsOf(cli.stderr).some((l) => l.endsWith(why)), cli.stderr);
    const served = warningsOf(server.output().err);
    for (const w of warningsOf(cli.stderr)) assert.ok(served.includes(w), `serve did not print: ${w}`);
    fs.rmSync(path.join(dir, "p.png"));

    // A file that does not load: the last panel runs on, stderr says where.
    fs.writeFileSync(file + ".new", gap.replace("gauge00=orvane_flaps!orvane_flaps, 10,", "gauge00=orvane_flaps!orvane_flaps, ten,"));
    fs.renameSync(file + ".new", file);
    await waitFor(async () => /^gaugehost: reload failed: \S*panel\.cfg:29: bad x 'ten'$/m.test(server.output().err), "the failed reload on stderr");

    // Leaving the page with an edit not saved asks first.
    fs.writeFileSync(file + ".new", gap);
    fs.renameSync(file + ".new", file);
    await waitFor(async () => (await s.getJson(server, "/api/state")).error === null, "the good file again");
    const reread = (await s.getJson(server, "/api/panel-file")).fingerprint;
    await waitFor(() => page.evaluate((f) => studio.state.file.fingerprint === f, reread), "the studio reading it");
    await page.click(gaugeBox("gauge00"));
    await page.keyboard.press("ArrowRight");
    assert.strictEqual(await page.evaluate(() => studio.state.dirty), true);
    const leaving = new Promise((resolve) => page.once("dialog", (d) => { resolve(d.type()); d.dismiss(); }));
    await page.evaluate(() => { location.href = "/"; });
    assert.strictEqual(await Promise.race([leaving, s.sleep(10000).then(() => "no question")]), "beforeunload");
    assert.strictEqual(await page.evaluate(() => studio.state.dirty), true);  // stayed, edit and all
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a file changed on disk is not overwritten unless the builder says so", async () => {
  const dir = panelFolder();
  const file = path.join(dir, "panel.cfg");
  const server = await s.startServer([file, "--gauges", s.dist]);
  try {
    const page = await openStudio(browser, server);
    // Dragged to 3 units right of the clock's right edge (x 320), the stall
    // light's left edge snaps onto it; undone, it is back at 400.
    const k = await scale(page, 800);
    const b = await page.locator(gaugeBox("gauge02")).boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 5; ++i) await page.mouse.move(b.x + b.width / 2 - (77 / k) * i / 5, b.y + b.height / 2);
    await page.mouse.up();
    assert.strictEqual(Number(await page.inputValue("#sel-x")), 320);
    await page.keyboard.press("Control+z");
    assert.strictEqual(Number(await page.inputValue("#sel-x")), 400);
    await page.keyboard.press("ArrowRight");
    const theirs = original + "; added by hand\r\n";
    fs.writeFileSync(file + ".new", theirs);
    fs.renameSync(file + ".new", file);
    await waitFor(async () => (await s.getJson(server, "/api/state")).log.some((l) => /reloaded/.test(l.text)), "the reload");
    await page.click("#save");
    await page.waitForSelector("#conflict:not([hidden])");
    assert.match(await page.textContent("#conflict-text"), /changed on disk/);
    assert.strictEqual(fs.readFileSync(file, "latin1"), theirs);
    // Reload would lose the edit: it asks first, and a No keeps it.
    const asked = [];
    page.once("dialog", (d) => { asked.push(d.type() + ": " + d.message()); d.dismiss(); });
    await page.click("#reload");
    await waitFor(async () => asked.length === 1, "the question");
    assert.match(asked[0], /^confirm: Reload the file from disk and lose the edits not saved/);
    assert.strictEqual(Number(await page.inputValue("#sel-x")), 401);
    assert.ok(await page.locator("#conflict").isVisible());
    await expectSaved(page, "#overwrite");
    assert.strictEqual(fs.readFileSync(file, "latin1"),
                       theirs.replace("orvane_stall!orvane_stall, 400,", "orvane_stall!orvane_stall, 401,"));
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), theirs);

    // A save that does not parse back is refused with its line; nothing is written.
    const bad = await s.postJson(server, "/api/panel-file", {
      fingerprint: (await s.getJson(server, "/api/panel-file")).fingerprint,
      windows: [{ width: 800, height: 400, gauges: [{ key: "gauge00", module: "../x", gauge: "y", x: 0, y: 0 }] },
                { width: 300, height: 200, gauges: [] }, { width: 200, height: 100, gauges: [] }] });
    assert.strictEqual(bad.status, 400);
    assert.match(bad.body.toString(), /^gaugehost: not saved: .*panel\.cfg:16: module '\.\.\/x' is not a file name in the gauges folder\n$/);
    // Saving is a POST like the others: JSON only, from this page's origin.
    const form = await s.request(server, { method: "POST", path: "/api/panel-file",
                                           headers: { "Content-Type": "text/plain" }, body: "{}" });
    assert.strictEqual(form.status, 415);
    const foreign = await s.request(server, { method: "POST", path: "/api/panel-file",
                                              headers: { "Content-Type": "application/json", Origin: "http://evil.example" }, body: "{}" });
    assert.strictEqual(foreign.status, 403);
    assert.strictEqual(fs.readFileSync(file + ".bak", "latin1"), theirs);
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("serve --read-only shows the panel and saves nothing", async () => {
  const dir = panelFolder();
  const file = path.join(dir, "panel.cfg");
  const server = await s.startServer([file, "--gauges", s.dist, "--read-only"]);
  try {
    const page = await s.openPage(browser, server);
    assert.ok(await page.locator("#edit").isDisabled());
    const info = await s.getJson(server, "/api/panel-file");
    assert.strictEqual(info.read_only, true);
    const r = await s.postJson(server, "/api/panel-file", { fingerprint: info.fingerprint, windows: info.windows });
    assert.strictEqual(r.status, 403);
    assert.strictEqual(r.body.toString(), "gaugehost: the server was started with --read-only\n");
    assert.strictEqual(fs.readFileSync(file, "latin1"), original);
    assert.ok(!fs.existsSync(file + ".bak"));
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("the whole panel shows at 390, 1024 and 2560 pixels wide", async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), "gaugehost-widths-"));
  try {
    for (const [width, height] of [[390, 844], [1024, 768], [2560, 1440]]) {
      const page = await browser.newPage({ viewport: { width, height } });
      await page.goto(server.url + "/");
      await page.waitForSelector("body[data-ready=true]");
      await page.waitForFunction(() => [...document.querySelectorAll("#panel img")].every((i) => i.dataset.version));
      const panel = await page.locator("#panel").boundingBox();
      assert.ok(panel.x >= 0 && panel.x + panel.width <= width + 0.5, `${width}: the panel leaves the page sideways`);
      assert.ok(panel.y + panel.height <= height, `${width}: the panel is taller than the window`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${width}: the page scrolls sideways`);
      // The panel uses the room it has: most of the page's width, or its height.
      assert.ok(panel.width > 0.6 * width || panel.y + panel.height > 0.8 * height, `${width}: the panel does not grow`);
      for (const img of await page.locator("#panel img").all()) {
        const b = await img.boundingBox();
        assert.ok(b.x >= panel.x - 1 && b.x + b.width <= panel.x + panel.width + 1, `${width}: a gauge outside the panel`);
      }
      await page.screenshot({ path: path.join(shots, `panel-${width}.png`) });
      // On a phone the controls are in a drawer.
      const aside = await page.locator("aside").boundingBox();
      if (width < 700) {
        assert.ok(aside.x >= width - 1, "the controls are not folded away");
        await page.click("#drawer");
        await waitFor(async () => {
          const b = await page.locator("aside").boundingBox();
          return b.x >= 0 && b.x + b.width <= width + 0.5;
        }, "the open drawer");
        await page.screenshot({ path: path.join(shots, `controls-${width}.png`) });
        await page.mouse.click(5, height - 5);  // beside the drawer
        await waitFor(async () => (await page.locator("aside").boundingBox()).x >= width - 1, "the drawer folded");
      }
      await page.close();
    }
    console.log(`# screenshots in ${shots}`);
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
  }
});

test("a second server on a port in use stops with one line; the first goes on", async () => {
  const { spawnSync } = require("node:child_process");
  const cfg = path.join(s.dist, "panel.cfg");
  const first = await s.startServer([cfg]);
  try {
    const port = first.hostPort.split(":").pop();
    const second = spawnSync(s.gaugehost, ["serve", cfg, "--port", port], { timeout: 20000, encoding: "utf8" });
    assert.strictEqual(second.status, 1, second.stderr);
    assert.strictEqual(second.stdout, "");
    assert.match(second.stderr, new RegExp(`^gaugehost: cannot listen on 127\\.0\\.0\\.1:${port}: the port is in use \\(another server listens there\\)\\n$`));
    // Every request still reaches the first server.
    for (let i = 0; i < 10; ++i)
      assert.strictEqual((await s.getJson(first, "/api/state")).panel.file, "panel.cfg");
  } finally {
    assert.strictEqual(await s.stopServer(first), 0);
  }
});
