// View and control clients. A client at a second loopback address
// (127.0.0.2, standing in for a tablet) views the panel and clicks its
// gauges, and gets 403 on every route that changes the panel or reads and
// saves its file, changing nothing; a control client does each. The access
// class each route should have is read from the Interface table of
// host/server/README.md, and every route in it is tried. Then what the
// start-up lines say for each combination of options, and the page a view
// client sees in a real browser.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const s = require("./support");

// "METHOD /path" -> "view" | "control", from the README's Interface table.
function documentedAccess() {
  const readme = fs.readFileSync(path.join(__dirname, "..", "..", "host", "server", "README.md"), "utf8");
  const from = readme.indexOf("\n## Interface");
  const section = readme.slice(from, readme.indexOf("\n## ", from + 1));
  const out = new Map();
  for (const line of section.split("\n")) {
    const cells = line.split("|").map((c) => c.trim());
    if (cells.length < 4 || !cells[1].startsWith("`")) continue;
    for (const m of cells[1].matchAll(/`([A-Z]+) (\/[^`?]*)(\?[^`]*)?`/g)) out.set(`${m[1]} ${m[2]}`, cells[2]);
  }
  return out;
}

// A client whose end of the connection is `address`, connecting to
// `server` (a server on a wildcard is reached at the client's own address,
// as a tablet types the server's address).
function client(port, address, server = "127.0.0.1") {
  return { hostPort: `${server}:${port}`, from: address };
}

function call(who, { method = "GET", path: p, body = null }) {
  const headers = body === null ? {} : { "Content-Type": "application/json" };
  return s.request(who, { method, path: p, headers, from: who.from,
                          body: body === null ? null : JSON.stringify(typeof body === "function" ? body() : body) });
}

// The event stream never ends: its status and first bytes are enough.
function firstBytes(who, p) {
  const [host, port] = [who.hostPort.split(":")[0], Number(who.hostPort.split(":")[1])];
  return new Promise((resolve, reject) => {
    const req = http.get({ host, port, path: p, localAddress: who.from, agent: false, headers: { Host: who.hostPort } },
      (res) => {
        const done = (chunk) => { clearTimeout(timer); req.destroy(); resolve({ status: res.statusCode, body: Buffer.from(chunk || "") }); };
        if (res.statusCode !== 200) { const c = []; res.on("data", (d) => c.push(d)); res.on("end", () => done(Buffer.concat(c))); }
        else res.once("data", done);
      });
    const timer = setTimeout(() => { req.destroy(); reject(new Error(`${p}: nothing within 5 s`)); }, 5000);
    req.on("error", (e) => { clearTimeout(timer); reject(e); });
  });
}

// What a display is told: the latest scene's window background and font,
// and a picture the states name, read from the display stream.
function displayScene(who) {
  const [host, port] = [who.hostPort.split(":")[0], Number(who.hostPort.split(":")[1])];
  return new Promise((resolve, reject) => {
    let text = "", scene = null, picture = null;
    const finish = (error) => { clearTimeout(timer); req.destroy(); error ? reject(error) : resolve({ scene, picture }); };
    const req = http.get({ host, port, path: "/api/display/events", localAddress: who.from, agent: false,
                           headers: { Host: who.hostPort } }, (res) => {
      res.on("data", (chunk) => {
        text += chunk.toString();
        let end;
        while ((end = text.indexOf("\n\n")) >= 0) {
          const message = text.slice(0, end);
          text = text.slice(end + 2);
          const event = /^event: (\w+)$/m.exec(message), data = /^data: (.*)$/m.exec(message);
          if (!event || !data) continue;
          const body = JSON.parse(data[1]);
          if (event[1] === "scene") scene = body;
          if (event[1] === "states" && scene && !picture)
            for (const st of Object.values(body.e))
              if (st && st.p) {
                const [id, layer] = st.p.split(".");
                picture = `${scene.gauges[0].pictures}${id}/${layer}.png`;
                break;
              }
          if (scene && picture && scene.fonts.length > 0) finish();
        }
      });
    });
    const timer = setTimeout(() => finish(new Error("the display stream named no picture and no font within 10 s")), 10000);
    req.on("error", (e) => finish(e));
  });
}

const varOf = (st, n) => st.variables.find((v) => v.number === n).value;
const isPng = (r) => r.body.subarray(1, 4).toString() === "PNG";

// Every route, with a request that would do its work. `view` checks what a
// view client gets from a view route; `control` what a control client gets
// (after the request, with the state read again).
function routes(ctx) {
  return [
    { route: "GET /", path: "/", view: (r) => assert.match(r.body.toString(), /<html/) },
    { route: "GET /app.js", path: "/app.js" },
    { route: "GET /editor.js", path: "/editor.js" },
    { route: "GET /style.css", path: "/style.css" },
    { route: "GET /api/state", path: "/api/state",
      view: (r) => {
        const st = JSON.parse(r.body), c = st.client;
        assert.deepStrictEqual([c.address, c.control], ["127.0.0.2", false]);
        assert.match(c.why, /clicks its gauges.*--control-from/);
        assert.deepStrictEqual([st.panel.file, st.panel.path], ["panel.cfg", undefined], "a view client is told the folder");
      },
      control: (r) => {
        const st = JSON.parse(r.body);
        assert.strictEqual(st.client.control, true);
        assert.strictEqual(st.panel.path, ctx.cfg);
      } },
    { route: "GET /api/events", path: "/api/events", stream: true },
    { route: "GET /api/gauge/N.png", path: "/api/gauge/0.png", view: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/frame.png", path: "/api/frame.png", view: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/board.png", path: "/api/board.png", view: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/hover", path: "/api/hover?x=100&y=100", view: (r) => assert.strictEqual(typeof JSON.parse(r.body), "object") },
    { route: "POST /api/click", method: "POST", path: "/api/click", body: () => ctx.flapClick,
      view: (r) => assert.ok(JSON.parse(r.body).changed["329"] !== undefined, "the click moved no flap") },
    { route: "GET /api/feed", path: "/api/feed", view: (r) => assert.strictEqual(JSON.parse(r.body).active, true) },
    // Before any save: a save reloads the panel, and a new generation's
    // pictures have new addresses.
    { route: "GET /display", path: "/display?window=0", view: (r) => assert.match(r.body.toString(), /<html/) },
    { route: "GET /display.js", path: "/display.js" },
    { route: "GET /draw.js", path: "/draw.js" },
    { route: "GET /api/display/events", path: "/api/display/events", stream: true },
    { route: "GET /api/picture/G/N/ID/L.png", path: ctx.display.picture, view: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/display/background/G/N.png", path: ctx.display.background, view: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/font/N", path: ctx.display.font, view: (r) => assert.ok(r.body.length > 1000) },
    { route: "POST /api/vars", method: "POST", path: "/api/vars", body: { "61": 123.5 },
      control: (r, st) => assert.strictEqual(varOf(st, 61), 123.5) },
    { route: "POST /api/failures", method: "POST", path: "/api/failures", body: [6],
      control: (r, st) => assert.deepStrictEqual(st.failures.active, [6]) },
    // The feed paused first: while it drives the panel the flight does not play.
    { route: "POST /api/feed", method: "POST", path: "/api/feed", body: { paused: true },
      control: (r) => assert.strictEqual(JSON.parse(r.body).paused, true) },
    { route: "POST /api/flight", method: "POST", path: "/api/flight", body: { play: true, speed: 5 },
      control: (r, st) => assert.deepStrictEqual([st.flight.playing, st.flight.speed], [true, 5]) },
    { route: "GET /api/panel-file", path: "/api/panel-file",
      control: (r) => assert.strictEqual(JSON.parse(r.body).fingerprint, ctx.file.fingerprint) },
    { route: "GET /api/panel-file", method: "HEAD", path: "/api/panel-file" },
    { route: "POST /api/panel-file", method: "POST", path: "/api/panel-file", body: () => ctx.edit,
      control: () => {
        assert.strictEqual(fs.readFileSync(ctx.cfg + ".bak", "latin1"), ctx.original, "the version before is not the .bak");
        assert.match(fs.readFileSync(ctx.cfg, "latin1"), /^gauge00=orvane_airspeed!Orvane Airspeed Indicator, 21, 20, 190\r?$/m);
      } },
    { route: "POST /api/panel-file/check", method: "POST", path: "/api/panel-file/check", body: () => ({ windows: ctx.edit.windows }),
      control: (r) => assert.ok(Array.isArray(JSON.parse(r.body).warnings)) },
    { route: "GET /api/modules", path: "/api/modules", control: (r) => assert.ok(JSON.parse(r.body).modules.length >= 18) },
    { route: "GET /api/module/N.png", path: "/api/module/0.png", control: (r) => assert.ok(isPng(r)) },
    { route: "GET /api/background/N.png", path: "/api/background/0.png", control: (r) => assert.ok(isPng(r)) },
  ];
}

// What a view client must not change: the folder's files (the panel file,
// its .bak, no .saving), every variable, the failures, the flight, the feed.
async function snapshot(dir, who) {
  const files = fs.readdirSync(dir).sort().map((f) =>
    `${f} ${crypto.createHash("sha256").update(fs.readFileSync(path.join(dir, f))).digest("hex")}`);
  const st = JSON.parse((await call(who, { path: "/api/state" })).body);
  const feed = JSON.parse((await call(who, { path: "/api/feed" })).body);
  return { files, variables: st.variables.map((v) => [v.number, v.value]), failures: st.failures.active,
           flight: [st.flight.playing, st.flight.speed, st.flight.time], feedPaused: feed.paused };
}

test("every route: a view client views and clicks, gets 403 on the rest and changes nothing; a control client does each",
     { timeout: 120000 }, async () => {
  const documented = documentedAccess();
  const dir = s.tempCopy(fs.readdirSync(s.dist).filter((f) => f.endsWith(".gau") || f === "panel.cfg"));
  const cfg = path.join(dir, "panel.cfg");
  fs.writeFileSync(cfg + ".bak", "; the panel before\n");
  // A background picture under the first window, for a display's.
  fs.writeFileSync(path.join(dir, "board.bmp"), s.bmp(40, 24, 24, (x, y) => (y < 12 ? 0x40506A : 0x2A5A2A)));
  fs.writeFileSync(cfg, fs.readFileSync(cfg, "latin1").replace(/^\[Window00\]\r?\n/m, (m) => m + "file=board.bmp" + m.slice(10)), "latin1");
  const server = await s.startServer([cfg, "--bind", "0.0.0.0", "--control-from", "127.0.0.1",
                                      "--feed", "udp:127.0.0.1:0"]);
  const port = Number(server.hostPort.split(":")[1]);
  const view = client(port, "127.0.0.2", "127.0.0.2"), control = client(port, "127.0.0.1");
  try {
    const ctx = { cfg, original: fs.readFileSync(cfg, "latin1") };
    ctx.file = JSON.parse((await call(control, { path: "/api/panel-file" })).body);
    ctx.edit = { fingerprint: ctx.file.fingerprint,
                 windows: ctx.file.windows.map((w) => ({ width: w.width, height: w.height,
                   gauges: w.gauges.map((g) => ({ ...g, x: g.key === "gauge00" ? g.x + 1 : g.x })) })) };
    const st = JSON.parse((await call(control, { path: "/api/state" })).body);
    const flap = st.gauges.find((g) => g.module === "Orvane.FlapDial").rect;
    ctx.flapClick = { x: flap.x + flap.width * 0.9, y: flap.y + flap.height * 0.5 };
    const shown = await displayScene(control);
    ctx.display = { picture: shown.picture, background: shown.scene.windows[0].background, font: shown.scene.fonts[0].url };
    assert.ok(ctx.display.background, "the display has no background picture for its window");
    const table = routes(ctx);

    // Every documented route is tried, and nothing else.
    assert.deepStrictEqual([...new Set(table.map((r) => r.route))].sort(), [...documented.keys()].sort());
    for (const row of table) assert.ok(["view", "control"].includes(documented.get(row.route)), row.route);
    const classOf = (row) => documented.get(row.route);
    const send = (who, row) => row.stream ? firstBytes(who, row.path) : call(who, row);
    const label = (row) => `${row.method || "GET"} ${row.path}`;

    // The view client: every control route refused with one line naming the option, nothing changed...
    const before = await snapshot(dir, control);
    for (const row of table.filter((r) => classOf(r) === "control")) {
      const r = await send(view, row);
      console.log(`view client    ${label(row).padEnd(28)} ${classOf(row).padEnd(7)} ${r.status}`);
      assert.strictEqual(r.status, 403, `${label(row)}: ${r.status} ${r.body}`);
      if (row.method !== "HEAD")
        assert.match(r.body.toString(), /^gaugehost: refused: 127\.0\.0\.2 may view the panel and click its gauges, not .*--control-from[^\n]*\n$/);
    }
    assert.deepStrictEqual(await snapshot(dir, control), before, "a view client changed something");
    // ...and every view route answered.
    for (const row of table.filter((r) => classOf(r) === "view")) {
      const r = await send(view, row);
      console.log(`view client    ${label(row).padEnd(28)} ${classOf(row).padEnd(7)} ${r.status}`);
      assert.strictEqual(r.status, 200, `${label(row)}: ${r.status} ${r.body}`);
      if (row.view) row.view(r);
    }

    // The control client does each.
    for (const row of table) {
      const r = await send(control, row);
      console.log(`control client ${label(row).padEnd(28)} ${classOf(row).padEnd(7)} ${r.status}`);
      assert.strictEqual(r.status, 200, `${label(row)}: ${r.status} ${r.body}`);
      if (row.control) row.control(r, JSON.parse((await call(control, { path: "/api/state" })).body));
    }
  } finally {
    assert.strictEqual(await s.stopServer(server), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("without --control-from every loopback peer controls; with it, exactly the addresses it names", async (t) => {
  const cases = [
    { args: [], controls: { "127.0.0.1": true, "127.0.0.2": true } },
    { args: ["--control-from", "127.0.0.2"], controls: { "127.0.0.1": false, "127.0.0.2": true } },
    // IPv4 clients of an IPv6 wildcard arrive IPv4-mapped: the same addresses.
    { args: ["--bind", "::", "--control-from", "127.0.0.1"], controls: { "127.0.0.1": true, "127.0.0.2": false }, v6: true },
  ];
  for (const c of cases) {
    let server;
    try {
      server = await s.startServer([path.join(s.dist, "Orvane.Clock.gau"), ...c.args]);
    } catch (e) {
      if (c.v6 && /cannot listen/.test(e.message)) { t.diagnostic(`no IPv6 here: ${c.args.join(" ")} not tried`); continue; }
      throw e;
    }
    try {
      const port = Number(server.hostPort.split(":").pop());
      for (const [address, may] of Object.entries(c.controls)) {
        const who = client(port, address);
        const st = JSON.parse((await call(who, { path: "/api/state" })).body);
        assert.strictEqual(st.client.control, may, `${c.args.join(" ")}: ${address}`);
        const r = await call(who, { method: "POST", path: "/api/vars", body: { "61": 42 } });
        assert.strictEqual(r.status, may ? 200 : 403, `${c.args.join(" ")}: ${address}: ${r.body}`);
      }
    } finally {
      await s.stopServer(server);
    }
  }
});

test("the start-up lines say what other machines can do with the options given", async () => {
  const cfg = path.join(s.dist, "panel.cfg");
  const saving = /that includes saving over panel\.cfg \(the file as it was before the first save kept as panel\.cfg\.bak; --read-only turns saving off\)/;
  const cases = [
    { args: [], none: /anyone|control-from/ },
    { args: ["--bind", "0.0.0.0"],
      want: [/^gaugehost: warning: serving on 0\.0\.0\.0: anyone who can reach this address can view the panel and click its gauges/m,
             /^gaugehost: note: only this machine's clients can set variables, failures, the flight or the feed, or read or save the panel file \(--control-from ADDR names others\)/m] },
    { args: ["--bind", "0.0.0.0", "--control-from", "127.0.0.1,192.0.2.7"],
      want: [/^gaugehost: warning: serving on 0\.0\.0\.0: anyone/m,
             /^gaugehost: warning: only 127\.0\.0\.1, 192\.0\.2\.7 can set variables, failures, the flight or the feed, or read or save the panel file/m, saving] },
    { args: ["--bind", "0.0.0.0", "--control-from", "192.0.2.7", "--read-only"],
      want: [/^gaugehost: warning: only 192\.0\.2\.7 can set .*; nobody can save the panel file \(--read-only\)$/m] },
    { args: ["--control-from", "192.0.2.7"],
      want: [/^gaugehost: note: serving on 127\.0\.0\.1: only this machine can connect, whatever --control-from names/m], none: /anyone/ },
    { args: ["--feed", "udp:0.0.0.0:0"],
      want: [/^gaugehost: warning: the feed listens on 0\.0\.0\.0 \(UDP\): anyone who can reach it can set the variables it drives, whatever --control-from says$/m],
      none: /serving on/ },
  ];
  for (const c of cases) {
    const server = await s.startServer([cfg, ...c.args]);
    await s.sleep(200);
    await s.stopServer(server);
    const err = server.output().err;
    console.log(`serve ${c.args.join(" ") || "(defaults)"}:\n${err.replace(/^/gm, "  ")}`);
    for (const re of c.want || []) assert.match(err, re, c.args.join(" "));
    if (c.none) assert.doesNotMatch(err, c.none, c.args.join(" "));
  }
  for (const bad of ["nonsense", "127.0.0.1,", "127.0.0.1;rm"]) {
    const r = spawnSync(s.gaugehost, ["serve", cfg, "--port", "0", "--control-from", bad], { timeout: 10000 });
    assert.strictEqual(r.status, 2, bad);
    assert.match(r.stderr.toString(), /^gaugehost: serve: --control-from: '[^']*' is not an address[^\n]*\n$/, bad);
  }
});

test("the page of a view client says what it can do, its controls disabled with the reason, and clicks work",
     { timeout: 60000 }, async () => {
  // Chromium's connections to any loopback address leave from 127.0.0.1, so
  // here 127.0.0.2 is the one control client and the browser views.
  const server = await s.startServer([path.join(s.dist, "panel.cfg"), "--control-from", "127.0.0.2",
                                      "--feed", "udp:127.0.0.1:0"]);
  const port = Number(server.hostPort.split(":")[1]);
  const control = client(port, "127.0.0.2");
  const browser = await s.launchBrowser();
  try {
    const page = await s.openPage(browser, server);
    const refused = [];
    page.on("response", (r) => { if (r.status() === 403) refused.push(r.url()); });
    await page.waitForSelector("#feed:not([hidden])");
    assert.strictEqual(await page.getAttribute("body", "data-control"), "false");
    assert.strictEqual(await page.textContent("#file"), "panel.cfg", "the page names the folder");
    const note = await page.textContent("#access");
    assert.ok(await page.isVisible("#access"));
    assert.match(note, /views the panel and clicks its gauges; it cannot set variables, failures, the flight or the feed, or edit the panel file.*--control-from/);
    // Every control of the page: disabled, saying why.
    const controls = await page.$$eval("#groups input, #failure-list input, #play, #speed, #time, #feed-pause, #edit",
      (els) => els.map((e) => ({ id: e.id || e.dataset.var || e.dataset.key, disabled: e.disabled, title: e.title })));
    assert.ok(controls.length > 20, `only ${controls.length} controls found`);
    for (const c of controls) {
      assert.ok(c.disabled, `${c.id} is not disabled`);
      assert.strictEqual(c.title, note, `${c.id} does not say why`);
    }
    // A click on the flap dial goes through its mouse area.
    const st = JSON.parse((await call(control, { path: "/api/state" })).body);
    const flap = st.gauges.find((g) => g.module === "Orvane.FlapDial").rect;
    const box = await page.locator("#panel").boundingBox();
    const before = varOf(st, 329);
    await page.mouse.click(box.x + flap.x + flap.width * 0.9, box.y + flap.y + flap.height * 0.5);
    let after = before;
    for (let i = 0; i < 50 && after === before; ++i) {
      await s.sleep(100);
      after = varOf(JSON.parse((await call(control, { path: "/api/state" })).body), 329);
    }
    assert.notStrictEqual(after, before, "the click did not move the flaps");
    assert.deepStrictEqual(refused, [], "the page tried what it may not do");
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await browser.close();
    assert.strictEqual(await s.stopServer(server), 0);
  }
});
