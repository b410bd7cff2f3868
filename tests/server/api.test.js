// The JSON interface and its refusals, over plain HTTP.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const s = require("./support");

let server;
test.before(async () => { server = await s.startServer([path.join(s.dist, "panel.cfg")]); });
test.after(async () => { if (server && server.exitCode === null) await s.stopServer(server); });

// Every refusal is one line starting "gaugehost: ".
function oneLine(r) {
  const text = r.body.toString();
  assert.match(text, /^gaugehost: [^\n]+\n$/, `not one line: ${JSON.stringify(text)}`);
  return text;
}

test("state: time, variables with names, gauges with rectangles and elements", async () => {
  const st = await s.getJson(server, "/api/state");
  assert.strictEqual(typeof st.time, "number");
  const airspeed = st.variables.find((v) => v.number === 61);
  assert.strictEqual(airspeed.name, "indicated_airspeed");
  assert.ok(airspeed.max > airspeed.min);
  const g = st.gauges.find((x) => x.module === "orvane_airspeed");
  assert.ok(g.rect.width > 0 && g.rect.height > 0);
  assert.ok(g.variables.includes(61));
  assert.ok(g.elements.some((e) => e.kind === "needle"));
  assert.ok(st.failures.keys.includes(6), "the airspeed's failure key 6 is offered");
});

test("elements: each described with the fields `gaugehost state` gives it", async () => {
  const { execFileSync } = require("node:child_process");
  const st = await s.getJson(server, "/api/state");
  const g = st.gauges.find((x) => x.module === "orvane_airspeed");
  const cli = JSON.parse(execFileSync(s.gaugehost, ["state", path.join(s.dist, "orvane_airspeed.gau")]));
  const fields = (elements) => elements.map((e) => `${e.kind}: ${Object.keys(e).sort().join(" ")}`);
  assert.deepStrictEqual(fields(g.elements), fields(cli.elements));
});

test("variables by number and by name, failures, and the flight", async () => {
  let r = await s.postJson(server, "/api/vars", { indicated_airspeed: 250, "116": 180 });
  assert.strictEqual(r.status, 200, r.body.toString());
  r = await s.postJson(server, "/api/failures", [6, 3]);
  assert.strictEqual(r.status, 200, r.body.toString());
  r = await s.postJson(server, "/api/flight", { speed: 5 });
  assert.strictEqual(r.status, 200, r.body.toString());
  const st = await s.getJson(server, "/api/state");
  assert.strictEqual(st.variables.find((v) => v.number === 61).value, 250);
  assert.strictEqual(st.variables.find((v) => v.number === 116).value, 180);
  assert.deepStrictEqual(st.failures.active, [3, 6]);
  assert.strictEqual(st.flight.speed, 5);
  await s.postJson(server, "/api/failures", { active: [] });
});

test("a click in panel pixels reports what it hit", async () => {
  const st = await s.getJson(server, "/api/state");
  const g = st.gauges.find((x) => x.module === "Orvane.FlapDial");
  const x = g.rect.x + g.rect.width * 0.9, y = g.rect.y + g.rect.height * 0.5;  // right part: flaps down
  const r = await s.postJson(server, "/api/click", { x, y });
  assert.strictEqual(r.status, 200);
  const click = JSON.parse(r.body);
  assert.strictEqual(click.gauge, "Orvane.FlapDial!Orvane.FlapDial");
  assert.strictEqual(click.event, 0x100DE);
  assert.ok(click.changed["329"], "flap position did not change");
});

test("bad requests get a status and one line", async () => {
  const cases = [
    { name: "bad JSON", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"61\": 1" }, status: 400, text: /bad JSON/ },
    { name: "unknown name", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"no_such_thing\": 1}" }, status: 400, text: /unknown variable 'no_such_thing'\n$/ },
    { name: "a misspelt name, with the CLI's suggestion", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"indicated_airspede\": 250}" }, status: 400, text: /unknown variable 'indicated_airspede' \(did you mean 'indicated_airspeed'\?\)\n$/ },
    { name: "not a number", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"61\": \"fast\"}" }, status: 400, text: /must be a number/ },
    { name: "variable out of range", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"99999999\": 1}" }, status: 400, text: /out of range/ },
    { name: "click without y", req: { method: "POST", path: "/api/click", headers: { "Content-Type": "application/json" }, body: "{\"x\": 1}" }, status: 400, text: /expected/ },
    { name: "failure key not an integer", req: { method: "POST", path: "/api/failures", headers: { "Content-Type": "application/json" }, body: "[1.5]" }, status: 400, text: /failure key/ },
    { name: "too large", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json" }, body: "{\"61\": " + " ".repeat(200 * 1024) + "1}" }, status: 413, text: /too large/ },
    { name: "too large, chunked", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json", "Transfer-Encoding": "chunked" }, body: "{\"61\": " + " ".repeat(200 * 1024) + "1}" }, status: 411, text: /Content-Length/ },
    { name: "form post", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "text/plain" }, body: "{\"61\": 1}" }, status: 415, text: /application\/json/ },
    { name: "another site's page", req: { method: "POST", path: "/api/vars", headers: { "Content-Type": "application/json", Origin: "http://evil.example" }, body: "{\"61\": 1}" }, status: 403, text: /another site/ },
    { name: "rebound name", req: { path: "/api/state", headers: { Host: "evil.example:" + server.hostPort.split(":")[1] } }, status: 403, text: /Host/ },
    { name: "right name, wrong port", req: { path: "/", headers: { Host: "localhost:1" } }, status: 403, text: /Host/ },
    { name: "another method", req: { method: "DELETE", path: "/api/state" }, status: 405, text: /method not allowed/ },
    { name: "a file path", req: { path: "/../../etc/passwd" }, status: 404, text: /not found/ },
    { name: "a file beside the panel", req: { path: "/panel.cfg" }, status: 404, text: /not found/ },
    { name: "no such gauge", req: { path: "/api/gauge/99.png" }, status: 404, text: /no such gauge/ },
  ];
  for (const c of cases) {
    const r = await s.request(server, c.req);
    assert.strictEqual(r.status, c.status, `${c.name}: ${r.status} ${r.body}`);
    assert.match(oneLine(r), c.text, c.name);
  }
  // The same server still answers afterwards, and nothing it was sent stuck.
  const st = await s.getJson(server, "/api/state");
  assert.notStrictEqual(st.variables.find((v) => v.number === 61).value, 1);
  const page = await s.request(server, { path: "/", headers: { Host: "localhost:" + server.hostPort.split(":")[1] } });
  assert.strictEqual(page.status, 200);
});

test("pictures: the panel and one gauge as PNGs of the panel's size", async () => {
  const st = await s.getJson(server, "/api/state");
  const { PNG } = require("pngjs");
  const frame = PNG.sync.read((await s.request(server, { path: "/api/frame.png" })).body);
  assert.deepStrictEqual([frame.width, frame.height], [st.panel.width, st.panel.height]);
  const r = await s.request(server, { path: "/api/gauge/0.png" });
  assert.ok(Number(r.headers["x-gauge-version"]) >= st.gauges[0].version);
  const g = PNG.sync.read(r.body);
  assert.ok(Math.abs(g.width - st.gauges[0].rect.width) <= 2);
  assert.ok(Math.abs(g.height - st.gauges[0].rect.height) <= 2);
});

test("Ctrl-C stops the server promptly while a page listens", async () => {
  const [host, port] = [server.hostPort.split(":")[0], Number(server.hostPort.split(":")[1])];
  const stream = http.get({ host, port, path: "/api/events", headers: { Host: server.hostPort } });
  await new Promise((resolve) => stream.on("response", (res) => { res.once("data", resolve); res.on("error", () => {}); }));
  stream.on("error", () => {});
  const t0 = Date.now();
  assert.strictEqual(await s.stopServer(server), 0);
  assert.ok(Date.now() - t0 < 5000, "took too long to stop");
  assert.match(server.output().out, /stopping/);
});

test("binding beyond the loopback warns, and names are still refused", async () => {
  const open = await s.startServer([path.join(s.dist, "Orvane.Clock.gau"), "--bind", "0.0.0.0"]);
  try {
    await s.sleep(200);
    assert.match(open.output().err, /warning: .*anyone/);
    const port = open.hostPort.split(":")[1];
    const r = await s.request({ hostPort: "127.0.0.1:" + port }, { path: "/api/state", headers: { Host: "rebind.example:" + port } });
    assert.strictEqual(r.status, 403);
  } finally {
    await s.stopServer(open);
  }
});

test("the panel file's warnings and notes go to stderr as the other commands print them", async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "serve-warnings-"));
  fs.copyFileSync(path.join(s.dist, "Orvane.Clock.gau"), path.join(dir, "Orvane.Clock.gau"));
  fs.writeFileSync(path.join(dir, "p.cfg"), "[Window00]\nsize_mm=300,300\nfoo=1\n" +
    "gauge00=orvane.clock!Orvane.Clock, 0, 0, 300\ngauge02=Orvane.Clock!Orvane.Clock, 0, 0, 100\n");
  const open = await s.startServer([path.join(dir, "p.cfg")]);
  try {
    await s.sleep(200);
    const err = open.output().err;
    assert.match(err, /^gaugehost: warning: \S*p\.cfg:3: unknown key 'foo' in \[Window00\]$/m);
    assert.match(err, /^gaugehost: warning: \S*p\.cfg:5: no gauge01 before gauge02: gauge02 is not loaded/m);
    assert.match(err, /^gaugehost: note: \S*p\.cfg:4: module 'orvane\.clock' is the file Orvane\.Clock\.gau$/m);
    assert.strictEqual((await s.getJson(open, "/api/state")).gauges.length, 1);  // as a host loads it
  } finally {
    await s.stopServer(open);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
