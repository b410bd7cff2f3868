// The recorded FlightGear flight sent over UDP on the loopback into
// `gaugehost serve --feed`, as FlightGear sends it (its header, then one
// line a datagram): the gauges move as the recording says, the page shows
// the feed's state, what it drives and the last bad line, pauses and
// resumes it, and the variables' controls follow it; the map's columns the
// recording lacks named on stderr; a stray header mid-stream refused as a
// bad line while the good lines go on driving; lines that are all bad
// shown as "bad" in red within a second; the built-in flight held while
// the feed drives. And the same file replayed by the server itself.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const dgram = require("node:dgram");
const fs = require("node:fs");
const path = require("node:path");
const s = require("./support");

const recordingPath = path.join(__dirname, "..", "feed", "data", "c172p-approach-10hz.csv");
const text = fs.readFileSync(recordingPath, "utf8").trim().split("\n");
const header = text[0];
const names = header.slice(1).split(",");
const rows = text.slice(1);
const col = (row, name) => Number(rows[row].split(",")[names.indexOf(name)]);

let server, browser, page, state, feedPort, socket;

const index = (module) => state.gauges.findIndex((g) => g.module === module);
const element = (st, module, kind, id) =>
  st.gauges[index(module)].elements.find((e) => e.kind === kind && e.id === id);
const varOf = (st, n) => st.variables.find((v) => v.number === n).value;

function send(line) {
  return new Promise((resolve, reject) =>
    socket.send(Buffer.from(line), feedPort, "127.0.0.1", (e) => (e ? reject(e) : resolve())));
}

// Sends rows [from, to] at about 100 lines a second.
async function sendRows(from, to) {
  for (let i = from; i <= to; ++i) {
    await send(rows[i]);
    if (i % 5 === 4) await s.sleep(50);
  }
}

async function until(what, check, timeoutMs = 8000) {
  const start = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error("timed out waiting for " + what);
    await s.sleep(50);
  }
}

// The panel once it shows row `k`, its needles settled.
async function stateAt(k) {
  const ias = col(k, "ias_kt");
  await until(`airspeed ${ias}`, async () => varOf(await s.getJson(server, "/api/state"), 61) === ias);
  for (const m of ["orvane_airspeed", "Orvane.FlapDial", "Orvane_hsi", "Orvane.LeftTank"])
    await s.settled(page, index(m), 400);
  return s.getJson(server, "/api/state");
}

test.before(async () => {
  server = await s.startServer([path.join(s.dist, "panel.cfg"), "--feed", "udp:127.0.0.1:0"]);
  feedPort = Number(server.output().out.match(/feed: udp 127\.0\.0\.1:(\d+)/)[1]);
  socket = dgram.createSocket("udp4");
  browser = await s.launchBrowser();
  page = await s.openPage(browser, server);
  state = await s.getJson(server, "/api/state");
});

test.after(async () => {
  if (socket) socket.close();
  if (browser) await browser.close();
  if (server) assert.strictEqual(await s.stopServer(server), 0);
});

test("before any line the page says the feed is waiting and what it drives", async () => {
  await page.waitForSelector("#feed:not([hidden])");
  assert.strictEqual(await page.textContent("#feed-state"), "waiting");
  assert.match(await page.textContent("#feed-source"), new RegExp(`udp 127\\.0\\.0\\.1:${feedPort}`));
  const feed = await s.getJson(server, "/api/feed");
  assert.ok(feed.driven.some((d) => d.number === 61 && /ias_kt/.test(d.expression)));
  // The variables the map leaves alone are listed with the reason, and
  // their controls say "not fed".
  const readout = feed.undriven.find((u) => u.name === "clock_readout");
  assert.match(readout.why, /no property/);
  await page.locator("#feed-undriven").evaluate((d) => { d.open = true; });
  assert.match(await page.textContent("#feed-undriven"), /336 clock_readout/);
  const clock = state.gauges[index("Orvane.Clock")].key;
  assert.strictEqual(await page.getAttribute(`details[data-key="${clock}"] .var:has(input[data-var="336"])`, "data-fed"), "false");
  assert.match(await page.textContent(`details[data-key="${clock}"] summary`), /1 not fed/);
  assert.strictEqual(await page.getAttribute(`.var:has(input[data-var="61"])`, "data-fed"), "true");
});

test("the recorded flight drives the gauges as the recording says", async () => {
  const flaps = (k) => col(k, "flap_pos_norm");
  const held = (k, n) => rows.slice(k - n, k + 1).every((_, j) => flaps(k - n + j) === flaps(k));
  const flaps10 = rows.findIndex((_, k) => k > 20 && flaps(k) === 0.33 && held(k, 20));
  const flaps20 = rows.findIndex((_, k) => k > flaps10 && flaps(k) === 0.66 && held(k, 20));
  const stall = rows.findIndex((_, k) => col(k, "stall_warn") >= 0.5);
  const end = rows.length - 1;
  assert.ok(flaps10 > 0 && flaps20 > flaps10 && stall > flaps20, "the recording's moments");

  await send(header);
  await sendRows(0, 60);
  await page.waitForFunction(() => document.getElementById("feed-state").textContent === "receiving");
  assert.match(await page.textContent("#feed-rate"), /lines\/s/);
  const seen = {};
  let from = 61;
  for (const [name, k] of [["flaps10", flaps10], ["flaps20", flaps20], ["stall", stall], ["end", end]]) {
    await sendRows(from, k);
    from = k + 1;
    const st = await stateAt(k);
    seen[name] = {k, st};
    // The variables are the row's, through the map.
    assert.strictEqual(varOf(st, 61), col(k, "ias_kt"));
    assert.ok(Math.abs(varOf(st, 81) - col(k, "hdg_mag") % 360) < 1e-9);
    assert.ok(Math.abs(varOf(st, 329) - col(k, "flap_pos_norm") * 16383) < 1e-6);
    assert.ok(Math.abs(varOf(st, 304) - col(k, "tank0_lbs") / 6) < 1e-9);
    assert.strictEqual(varOf(st, 67), col(k, "stall_warn") !== 0 ? 1 : 0);
    // The HSI card shows the heading.
    const card = element(st, "Orvane_hsi", "sprite", 8960).rotation_ccw;
    const off = ((card - varOf(st, 81)) % 360 + 540) % 360 - 180;
    assert.ok(Math.abs(off) < 1, `card ${card} for heading ${varOf(st, 81)}`);
    // The controls follow the feed.
    const box = await page.inputValue(`input[type=number][data-var="61"]`);
    assert.ok(Math.abs(Number(box) - col(k, "ias_kt")) < 1e-3, `airspeed box shows ${box}`);
  }
  // The airspeed needle turns with the airspeed.
  const byIas = Object.values(seen).map(({k, st}) => [col(k, "ias_kt"), element(st, "orvane_airspeed", "needle", 4112).angle])
    .sort((a, b) => a[0] - b[0]);
  for (let i = 1; i < byIas.length; ++i)
    assert.ok(byIas[i][1] > byIas[i - 1][1] || byIas[i][0] === byIas[i - 1][0], JSON.stringify(byIas));
  // The flap dial: up < 10 < 20.
  const flapAngle = (n) => element(seen[n].st, "Orvane.FlapDial", "needle", 12288).angle;
  assert.strictEqual(flaps(end), 0);
  assert.ok(flapAngle("end") < flapAngle("flaps10") && flapAngle("flaps10") < flapAngle("flaps20"),
            [flapAngle("end"), flapAngle("flaps10"), flapAngle("flaps20")].join(" "));
  // The tanks fall.
  assert.ok(varOf(seen.end.st, 304) < varOf(seen.flaps10.st, 304));
  assert.ok(element(seen.end.st, "Orvane.LeftTank", "needle", 12288).angle <
            element(seen.flaps10.st, "Orvane.LeftTank", "needle", 12288).angle);
  // The stall light shows another picture at the warning only.
  const light = (n) => element(seen[n].st, "orvane_stall", "icon", 8192).picture;
  assert.notStrictEqual(light("stall"), light("flaps20"));
  assert.strictEqual(light("flaps20"), light("end"));
  assert.deepStrictEqual(page.errors, []);
});

test("a second without lines is stale; a bad line is shown with its reason", async () => {
  await page.waitForFunction(() => document.getElementById("feed-state").textContent === "stale", null, {timeout: 5000});
  await send("1,2,3");
  await page.waitForFunction(() => !document.getElementById("feed-bad").hidden);
  assert.strictEqual(await page.textContent("#feed-bad-reason"), `3 columns, expected ${names.length}`);
  assert.strictEqual(await page.textContent("#feed-bad-line"), "1,2,3");
  await send("x".repeat(9000));
  await page.waitForFunction(() => /over-long datagram/.test(document.getElementById("feed-bad-reason").textContent));
  const feed = await s.getJson(server, "/api/feed");
  assert.strictEqual(feed.bad, 2);
  assert.strictEqual(feed.good, rows.length);
});

test("pause keeps the variables where the user puts them; resume follows the feed again", async () => {
  await page.click("#feed-pause");
  await page.waitForFunction(() => document.getElementById("feed-state").textContent === "paused");
  assert.strictEqual(await page.textContent("#feed-pause"), "Resume");
  const g = index("orvane_airspeed");
  await page.locator(`details[data-key="${state.gauges[g].key}"]`).evaluate((d) => { d.open = true; });
  await page.locator(`details[data-key="${state.gauges[g].key}"] input[type=range][data-var="61"]`).fill("250");
  await until("the slider's airspeed", async () => varOf(await s.getJson(server, "/api/state"), 61) === 250);
  const line = rows[10].split(",");
  line[names.indexOf("ias_kt")] = "77.50";
  await send(line.join(","));
  await s.sleep(400);
  assert.strictEqual(varOf(await s.getJson(server, "/api/state"), 61), 250);
  await page.click("#feed-pause");
  await page.waitForFunction(() => document.getElementById("feed-state").textContent !== "paused");
  await send(line.join(","));
  await until("the fed airspeed", async () => varOf(await s.getJson(server, "/api/state"), 61) === 77.5);
  await page.waitForFunction(() => Number(document.querySelector('input[type=number][data-var="61"]').value) === 77.5);
});

test("the map's columns the recording lacks are named once on stderr with their gauges", async () => {
  const err = server.output().err;  // the server has had the recording's header since the flight above
  const lacking = ["eng1_egt_degf", "eng1_n1", "hdg_bug", "spd_bug", "tank0_cap_gal", "tc_spin"];
  for (const c of lacking) {
    assert.ok(!names.includes(c), c);
    const lines = err.split("\n").filter((l) => l.includes(`has no column ${c}`));
    assert.strictEqual(lines.length, 1, `${c} in\n${err}`);
    assert.match(lines[0], /^gaugehost: note: feed udp 127\.0\.0\.1:\d+ has no column /);
  }
  // The speed bug's column: its gauge keeps its value.
  assert.match(err, /has no column spd_bug: not driven: \d+ \(speed_bug\); orvane_airspeed!Orvane Airspeed Indicator keeps its values\n/);
});

test("a stray header mid-stream is one bad line; lines that are all bad are not receiving", async () => {
  const before = await s.getJson(server, "/api/feed");
  await send(header);
  await sendRows(0, 20);
  await until("row 20", async () => varOf(await s.getJson(server, "/api/state"), 61) === col(20, "ias_kt"));
  await send("#a,b,c");
  await sendRows(21, 80);
  await until("row 80", async () => varOf(await s.getJson(server, "/api/state"), 61) === col(80, "ias_kt"));
  const f = await s.getJson(server, "/api/feed");
  assert.deepStrictEqual(f.columns, names, "the stray header changed the columns");
  assert.strictEqual(f.good - before.good, 81);
  assert.strictEqual(f.bad - before.bad, 1);
  assert.strictEqual(f.last_bad.line, "#a,b,c");
  assert.strictEqual(f.last_bad.reason, "a header naming none of the map's columns (the columns stay as they were)");
  assert.strictEqual(f.state, "receiving");

  // Then only bad lines, ten a second: the state leaves "receiving" while
  // they still arrive, and says why.
  const t0 = Date.now();
  let left = null;
  for (let i = 0; i < 30 && !left; ++i) {
    await send("1,2,3");
    await s.sleep(100);
    const g = await s.getJson(server, "/api/feed");
    if (g.state !== "receiving") left = { ...g, ms: Date.now() - t0 };
  }
  assert.ok(left, "still receiving after 3 s of bad lines");
  console.log(`only bad lines: state ${left.state} after ${left.ms} ms`);
  assert.strictEqual(left.state, "bad");
  assert.match(left.why, new RegExp(`^no good line for 1\\.\\d s: 3 columns, expected ${names.length}$`));
  assert.ok(left.ms < 2000, `${left.ms} ms`);
  // The card shows it in red with the reason.
  await page.waitForFunction(() => document.getElementById("feed-state").textContent === "bad");
  assert.match(await page.textContent("#feed-rate"), /^no good line for/);
  assert.strictEqual(await page.evaluate(() => getComputedStyle(document.getElementById("feed-state")).color),
                     "rgb(229, 83, 75)");
  // A good line brings it back.
  await send(rows[5]);
  await page.waitForFunction(() => document.getElementById("feed-state").textContent === "receiving");
});

test("the built-in flight does not play over the feed", async () => {
  assert.strictEqual(await page.isDisabled("#play"), true);
  assert.match(await page.getAttribute("#play", "title"), /the feed drives the panel/);
  for (const body of [{play: true}, {time: 30}]) {
    const r = await s.postJson(server, "/api/flight", body);
    assert.strictEqual(r.status, 409, JSON.stringify(body));
    assert.match(r.body.toString(), /^gaugehost: the feed drives the panel: pause the feed/);
  }
  assert.strictEqual((await s.getJson(server, "/api/state")).flight.playing, false);
  // Paused, the feed lets the flight play; resumed, it pauses the flight.
  await page.click("#feed-pause");
  await page.waitForFunction(() => !document.getElementById("play").disabled);
  await page.click("#play");
  await until("the flight playing", async () => (await s.getJson(server, "/api/state")).flight.playing);
  await page.click("#feed-pause");
  await until("the flight paused", async () => !(await s.getJson(server, "/api/state")).flight.playing);
  await page.waitForFunction(() => document.getElementById("play").disabled);
  assert.deepStrictEqual(page.errors, []);
});

test("a file replayed by the server runs to its end", async () => {
  const other = await s.startServer([path.join(s.dist, "panel.cfg"), "--feed", recordingPath, "--feed-rate", "400"]);
  try {
    const feed = await until("the end of the file", async () => {
      const f = await s.getJson(other, "/api/feed");
      return f.state === "ended" && f;
    });
    assert.strictEqual(feed.lines, rows.length);
    assert.strictEqual(feed.bad, 0);
    assert.match(feed.source, /file c172p-approach-10hz\.csv/);
    assert.strictEqual(varOf(await s.getJson(other, "/api/state"), 61), col(rows.length - 1, "ias_kt"));
    // The feed's own interface refuses what it does not know.
    for (const body of [{paused: "yes"}, "{\"paused\": 1e400}"]) {
      const r = await s.postJson(other, "/api/feed", body);
      assert.strictEqual(r.status, 400, String(body));
      assert.match(r.body.toString(), /^gaugehost: .*\n$/);
    }
  } finally {
    assert.strictEqual(await s.stopServer(other), 0);
  }
});
