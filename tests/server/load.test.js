// A bounded load on the loopback: many clients polling the state and
// listening to the event stream for a few seconds. Every request is
// answered, the flight keeps playing, and the server's memory stays
// bounded. How many frames come late under such a load is a figure for
// `serve --bench`, not a test: it depends on the machine; this test only
// prints it.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const s = require("./support");

const clients = 40, listeners = 8, seconds = 8, pollMs = 100;

function rssKiB(pid) {
  return Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]);
}

test("many polling clients: all answered, flight playing, memory bounded", async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  const [host, port] = [server.hostPort.split(":")[0], Number(server.hostPort.split(":")[1])];
  const agent = new http.Agent({ keepAlive: true, maxSockets: clients });
  const get = (p) => new Promise((resolve, reject) => {
    http.get({ host, port, path: p, agent, headers: { Host: server.hostPort } }, (res) => {
      let n = 0;
      res.on("data", (c) => { n += c.length; });
      res.on("end", () => resolve({ status: res.statusCode, bytes: n }));
    }).on("error", reject);
  });
  try {
    // The flight plays, so pictures change every frame.
    await s.postJson(server, "/api/flight", { play: true, speed: 20 });
    const streams = [];
    for (let i = 0; i < listeners; ++i)
      streams.push(http.get({ host, port, path: "/api/events", headers: { Host: server.hostPort } }, (res) => res.resume()));
    const warm = await s.getJson(server, "/api/state");
    let requests = 0, failures = 0;
    const run = async (until) => {
      while (Date.now() < until) {
        const r = await get(requests % 3 ? "/api/state" : `/api/gauge/${requests % warm.gauges.length}.png`).catch(() => ({ status: 0 }));
        ++requests;
        if (r.status !== 200) ++failures;
        await s.sleep(pollMs);
      }
    };
    await Promise.all(Array.from({ length: clients }, () => run(Date.now() + 2000)));
    const rssWarm = rssKiB(server.pid);
    const framesWarm = (await s.getJson(server, "/api/state")).frames;
    const t0 = Date.now();
    await Promise.all(Array.from({ length: clients }, () => run(Date.now() + seconds * 1000)));
    const wall = (Date.now() - t0) / 1000;
    const frames = (await s.getJson(server, "/api/state")).frames;
    const rssEnd = rssKiB(server.pid);
    for (const st of streams) st.destroy();

    assert.strictEqual(failures, 0);
    assert.ok(requests >= clients, `only ${requests} requests answered`);
    const count = frames.count - framesWarm.count, late = frames.late - framesWarm.late;
    console.log(`${requests} requests, ${count} frames in ${wall.toFixed(1)} s, ${late} late, ` +
                `frame work mean ${frames.mean_ms.toFixed(2)} ms max ${frames.max_ms.toFixed(1)} ms, ` +
                `RSS ${rssWarm} -> ${rssEnd} KiB (first state ${warm.frames.count} frames)`);
    assert.ok(count > 0, `no frame in ${wall} s under load`);
    // What the server keeps grows while the flight shows new states (kept
    // pictures, kept turns: both bounded per gauge), about 7-8.5 MiB in
    // this window; a leak of a picture per frame or a reply per request
    // goes well past the bound.
    if (process.env.GAUGEHOST_SANITIZED === "1")
      console.log("sanitized build: freed memory is held in quarantine, memory bound not checked");
    else
      assert.ok(rssEnd - rssWarm < 12 * 1024, `memory grew from ${rssWarm} to ${rssEnd} KiB`);
  } finally {
    agent.destroy();
    assert.strictEqual(await s.stopServer(server), 0);
  }
});
