// Hostile clients on raw loopback sockets: smuggled requests, framing the
// HTTP rules refuse, memory a client could make the server hold, idle and
// slow connections, and bad values. After every case the server must
// still answer a normal client within a second, and its resident memory
// must stay within a bound. Every case is bounded in bytes and in time;
// each prints its status, time and memory figures.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const path = require("node:path");
const zlib = require("node:zlib");
const s = require("./support");

const memoryBoundKiB = 48 * 1024;   // growth over the warmed-up server
const marker = 123.25;              // what a smuggled request would set

function rssKiB(pid) {
  return Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]);
}

// One raw connection: writes `parts` (strings or buffers; a number waits
// that many ms), then reads until the server closes or `waitMs` passes.
function exchange(server, parts, { waitMs = 1500 } = {}) {
  const port = Number(server.hostPort.split(":").pop());
  return new Promise((resolve) => {
    const t0 = Date.now();
    const sock = net.connect({ host: "127.0.0.1", port });
    const chunks = [];
    let closed = false, done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      sock.destroy();
      const text = Buffer.concat(chunks).toString("latin1");
      resolve({ text, closed, ms: Date.now() - t0,
                statuses: [...text.matchAll(/HTTP\/1\.[01] (\d{3})/g)].map((m) => Number(m[1])) });
    };
    const timer = setTimeout(finish, waitMs);
    sock.on("data", (c) => chunks.push(c));
    sock.on("error", () => { closed = true; finish(); });
    sock.on("close", () => { closed = true; finish(); });
    sock.on("connect", async () => {
      for (const p of parts) {
        if (done) return;
        if (typeof p === "number") await s.sleep(p);
        else await new Promise((r) => sock.write(p, r));
      }
    });
  });
}

// Opens `count` sockets that stay connected until closed.
async function openSockets(server, count, onOpen = () => {}) {
  const port = Number(server.hostPort.split(":").pop());
  const socks = [];
  for (let i = 0; i < count; ++i) {
    const sock = net.connect({ host: "127.0.0.1", port });
    sock.on("error", () => {});
    await new Promise((r) => { sock.once("connect", r); sock.once("error", r); });
    onOpen(sock, i);
    socks.push(sock);
  }
  return socks;
}

// A normal client: GET /api/state on a fresh connection; null if no
// answer within `ms`.
function normalState(server, ms = 1000) {
  const [host, port] = [server.hostPort.split(":")[0], Number(server.hostPort.split(":")[1])];
  return new Promise((resolve) => {
    const t0 = Date.now();
    const req = http.get({ host, port, path: "/api/state", agent: false, headers: { Host: server.hostPort } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        clearTimeout(timer);
        try {
          resolve({ status: res.statusCode, ms: Date.now() - t0, state: JSON.parse(Buffer.concat(chunks)) });
        } catch (e) {
          resolve(null);
        }
      });
    });
    const timer = setTimeout(() => { req.destroy(); resolve(null); }, ms);
    req.on("error", () => { clearTimeout(timer); resolve(null); });
  });
}

const varOf = (state, n) => (state.variables.find((v) => v.number === n) || {}).value;

function hiddenVars(host, value = marker) {
  const body = JSON.stringify({ "61": value });
  return `POST /api/vars HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n` +
         `Content-Length: ${body.length}\r\n\r\n${body}`;
}

function post(host, headers, body) {
  return `POST /api/vars HTTP/1.1\r\nHost: ${host}\r\n${headers}\r\n${body}`;
}

// Each row: what a hostile client sends (`run` returns an exchange's
// result or figures), what it must get (`check`), and whether a smuggled
// request may have set variable 61 (`smuggle`: it must not have).
function cases(host) {
  const hidden = hiddenVars(host);
  const len = (b) => `Content-Length: ${Buffer.byteLength(b)}\r\n`;
  const refusedAndClosed = (want) => (r) => {
    assert.strictEqual(r.statuses[0], want, r.text.slice(0, 200));
    assert.strictEqual(r.statuses.length, 1, `more answers after a refusal: ${r.statuses}`);
    assert.match(r.text, /\r\n\r\ngaugehost: [^\n]+\n$/, "the refusal is not one line");
    assert.ok(r.closed, "the connection stayed open after a refusal");
  };
  const big = "{\"61\": " + " ".repeat(70 * 1024) + "1}" + hidden;
  const padded = (n) => " ".repeat(Math.max(0, n)) + hidden;
  const noCorsHead = post(host, "Origin: http://evil.example\r\nContent-Type: text/plain;charset=UTF-8\r\n", "");
  return [
    // 1. Request desync: the body of a refused request is never parsed.
    { name: "1 desync after 403 (foreign Origin)", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Origin: http://evil.example\r\nContent-Type: application/json\r\n" + len(hidden), hidden)]),
      check: refusedAndClosed(403) },
    { name: "1 desync after 411 (chunked)", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
                                      `${Buffer.byteLength(hidden).toString(16)}\r\n${hidden}\r\n0\r\n\r\n`) + hidden]),
      check: (r) => { assert.ok([400, 411].includes(r.statuses[0]), r.text.slice(0, 200)); assert.strictEqual(r.statuses.length, 1); } },
    { name: "1 desync after 413 (over 64 KiB)", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Content-Type: application/json\r\n" + len(big), big)]),
      check: refusedAndClosed(413) },
    { name: "1 desync after 415 (text/plain)", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Content-Type: text/plain\r\n" + len(hidden), hidden)]),
      check: refusedAndClosed(415) },
    { name: "1 desync after Expect: 100-continue", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Content-Type: text/plain\r\nExpect: 100-continue\r\n" + len(hidden), hidden)]),
      check: (r) => { assert.ok(!r.statuses.includes(200), r.text.slice(0, 300)); } },
    { name: "1 desync at 4096 bytes into one write (no-cors shape)", smuggle: true,
      run: async (sv) => {
        const results = [];
        for (const shift of [-2, 0, 2, 4096]) {
          const body = padded(4096 - noCorsHead.length - 24 + shift);
          results.push(await exchange(sv, [post(host, "Origin: http://evil.example\r\nContent-Type: text/plain;charset=UTF-8\r\n" + len(body), body)]));
        }
        return { statuses: results.flatMap((r) => r.statuses), ms: Math.max(...results.map((r) => r.ms)), text: "" };
      },
      check: (r) => assert.ok(r.statuses.every((x) => x === 403), `statuses ${r.statuses}`) },

    // 2. Framing the HTTP rules refuse.
    { name: "2 two Content-Length headers", smuggle: true,
      run: (sv) => exchange(sv, [post(host, "Content-Type: application/json\r\nContent-Length: 0\r\n" + len(hidden), hidden)]),
      check: refusedAndClosed(400) },
    { name: "2 Content-Length beside chunked", smuggle: true,
      run: (sv) => {
        const body = JSON.stringify({ "61": marker });
        const chunked = `${body.length.toString(16)}\r\n${body}\r\n0\r\n\r\n`;
        return exchange(sv, [post(host, "Content-Type: application/json\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n", chunked)]);
      },
      check: refusedAndClosed(400) },
    { name: "2 two Host headers", smuggle: true,
      run: (sv) => {
        const body = JSON.stringify({ "61": marker });
        return exchange(sv, [post(host, `Host: evil.example\r\nContent-Type: application/json\r\n` + len(body), body)]);
      },
      check: refusedAndClosed(400) },
    { name: "2 three pipelined requests answered in order",
      run: (sv) => exchange(sv, [[1, 2, 3].map(() => `GET /api/hover?x=1&y=1 HTTP/1.1\r\nHost: ${host}\r\n\r\n`).join("")]),
      check: (r) => assert.ok(r.statuses.length === 3 && r.statuses.every((x) => x === 200) || r.closed,
                              `answers ${r.statuses}, closed ${r.closed}`) },

    // 3. Memory a client could make the server hold.
    { name: "3 many small headers (8 MiB)",
      run: (sv) => exchange(sv, [`GET /api/state HTTP/1.1\r\nHost: ${host}\r\n`,
                                 ...Array.from({ length: 64 }, () => "X-A: b\r\n".repeat(16384))], { waitMs: 3000 }),
      check: (r) => { assert.ok(r.closed, "still open"); assert.ok(!r.statuses.includes(200), `${r.statuses}`); } },
    { name: "3 request line without an end (4 MiB)",
      run: (sv) => exchange(sv, ["GET /" + "a".repeat(1 << 20), ..."aaa".split("").map(() => "a".repeat(1 << 20))], { waitMs: 3000 }),
      check: (r) => assert.ok(r.closed && !r.statuses.includes(200), `${r.statuses} closed ${r.closed}`) },
    { name: "3 header line without an end (4 MiB)",
      run: (sv) => exchange(sv, [`GET / HTTP/1.1\r\nHost: ${host}\r\nX-Long: `, ...[1, 2, 3, 4].map(() => "b".repeat(1 << 20))], { waitMs: 3000 }),
      check: (r) => assert.ok(r.closed && !r.statuses.includes(200), `${r.statuses} closed ${r.closed}`) },
    { name: "3 PUT without a length",
      run: (sv) => exchange(sv, [`PUT /api/vars HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n\r\n`,
                                 ...[1, 2, 3, 4].map(() => "c".repeat(1 << 20))], { waitMs: 3000 }),
      check: (r) => assert.ok(r.statuses.length <= 1 && !r.statuses.includes(200), `${r.statuses}`) },
    { name: "3 gzip body inflating to 60 MiB", smuggle: true,
      run: (sv) => {
        const gz = zlib.gzipSync(Buffer.concat([Buffer.from("{\"61\": "), Buffer.alloc(60 << 20, 0x20), Buffer.from(String(marker) + "}")]));
        return exchange(sv, [Buffer.concat([Buffer.from(post(host, "Content-Type: application/json\r\nContent-Encoding: gzip\r\n" + len(gz), "")), gz])]);
      },
      check: (r) => assert.ok(r.statuses.length === 1 && r.statuses[0] >= 400 && r.statuses[0] < 500, `${r.statuses}`) },
    { name: "3 Range with 700 ranges on a picture",
      run: (sv) => exchange(sv, [`GET /api/frame.png HTTP/1.1\r\nHost: ${host}\r\nRange: bytes=` +
                                 Array.from({ length: 700 }, () => "0-").join(",") + "\r\nConnection: close\r\n\r\n"], { waitMs: 5000 }),
      check: (r) => {
        assert.ok(!/multipart\/byteranges/i.test(r.text), "a multi-range answer");
        assert.ok(r.text.length < 4 << 20, `answer of ${r.text.length} bytes`);
      } },
    { name: "3 every variable number set, then the state eight times",
      run: async (sv) => {
        // Every number from 1 to 65535, in pieces under the body limit.
        const statuses = [];
        for (let from = 1; from <= 65535; from += 4096) {
          const part = {};
          for (let n = from; n < Math.min(from + 4096, 65536); ++n) part[n] = 1;
          const b = JSON.stringify(part);
          statuses.push(...(await exchange(sv, [post(host, "Content-Type: application/json\r\nConnection: close\r\n" + len(b), b)])).statuses);
        }
        let biggest = 0;
        for (let i = 0; i < 8; ++i) {
          const st = await exchange(sv, [`GET /api/state HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`], { waitMs: 5000 });
          biggest = Math.max(biggest, st.text.length);
        }
        return { statuses: [...new Set(statuses)], ms: 0, text: "", biggest };
      },
      check: (r) => assert.ok(r.biggest < 512 * 1024, `state of ${r.biggest} bytes`) },

    // 4. Starvation: idle and slow clients hold no one else up.
    { name: "4 200 idle sockets",
      hold: (sv) => openSockets(sv, 200) },
    { name: "4 300 idle sockets, more than one address may hold",
      hold: (sv) => openSockets(sv, 300) },
    { name: "4 60 slow clients, a header byte every half second",
      hold: (sv) => openSockets(sv, 60, (sock) => {
        const text = `GET /api/state HTTP/1.1\r\nHost: ${host}\r\nX-Slow: ` + "s".repeat(100);
        let i = 0;
        sock.dribble = setInterval(() => { if (i < text.length && !sock.destroyed) sock.write(text[i++]); }, 500);
      }) },
    { name: "4 60 slow clients, a body byte every half second",
      hold: (sv) => openSockets(sv, 60, (sock) => {
        sock.write(post(host, "Content-Type: application/json\r\nContent-Length: 1000\r\n", ""));
        sock.dribble = setInterval(() => { if (!sock.destroyed) sock.write(" "); }, 500);
      }) },

    { name: "4 40 HEAD /api/events, then 16 pages open their event stream",
      run: async (sv) => {
        const statusOf = (sock) => new Promise((resolve) => {
          let text = "";
          const timer = setTimeout(() => resolve(null), 3000);
          sock.on("data", (c) => {
            text += c.toString("latin1");
            const m = text.match(/^HTTP\/1\.1 (\d{3})/);
            if (m) { clearTimeout(timer); resolve(Number(m[1])); }
          });
        });
        const ask = (method) => (sock) => sock.write(`${method} /api/events HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
        const heads = await openSockets(sv, 40, ask("HEAD"));
        const headStatuses = await Promise.all(heads.map(statusOf));
        await s.sleep(500);
        const pages = await openSockets(sv, 16);
        const answered = pages.map(statusOf);
        pages.forEach(ask("GET"));
        const statuses = await Promise.all(answered);
        for (const sock of [...heads, ...pages]) sock.destroy();
        return { statuses, headStatuses, ms: 0, text: "" };
      },
      check: (r) => {
        assert.ok(r.headStatuses.every((x) => x === 200), `HEAD answers ${r.headStatuses}`);
        assert.ok(r.statuses.every((x) => x === 200), `event streams ${r.statuses}`);
      } },
    { name: "4 a head dribbled for 10 s is closed at the whole-request limit",
      run: (sv) => {
        const text = `GET /api/state HTTP/1.1\r\nHost: ${host}\r\nX-Slow: ` + "s".repeat(100);
        return exchange(sv, Array.from({ length: 40 }, (_, i) => [text[i], 250]).flat(), { waitMs: 10000 });
      },
      check: (r) => {
        assert.ok(r.closed && r.ms < 9000, `still open after ${r.ms} ms of trickling`);
        assert.ok(!r.statuses.includes(200), `${r.statuses}`);
      } },

    // 6. Bad values: 400 and one line of valid UTF-8.
    { name: "6 a number too large for a double",
      run: (sv) => exchange(sv, [post(host, "Content-Type: application/json\r\nConnection: close\r\n" + len("{\"61\": 1e400}"), "{\"61\": 1e400}")]),
      check: (r) => { assert.strictEqual(r.statuses[0], 400); assert.match(r.text, /\r\n\r\ngaugehost: [^\n]*\n$/); } },
    { name: "6 invalid UTF-8 in a key",
      run: async (sv) => {
        const body = Buffer.concat([Buffer.from("{\""), Buffer.from([0xff, 0xfe, 0x1b, 0x5b]), Buffer.from("\": 1}")]);
        const r = await exchange(sv, [Buffer.concat([Buffer.from(post(host, "Content-Type: application/json\r\nConnection: close\r\n" + len(body), "")), body])]);
        return r;
      },
      check: (r) => {
        assert.strictEqual(r.statuses[0], 400);
        const body = Buffer.from(r.text.split("\r\n\r\n").slice(1).join("\r\n\r\n"), "latin1");
        assert.strictEqual(Buffer.from(body.toString("utf8"), "utf8").compare(body), 0, "not UTF-8");
        assert.match(body.toString(), /^gaugehost: [^\n\x1b]*\n$/);
      } },
  ];
}

test("hostile clients: refused or bounded, and a normal client is still answered", { timeout: 200000 }, async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  const host = server.hostPort;
  const failures = [];
  try {
    for (let i = 0; i < 5; ++i) await normalState(server, 5000);
    const start = await normalState(server, 5000);
    assert.ok(start, "no first answer");
    const before = varOf(start.state, 61);
    const rss0 = rssKiB(server.pid);
    let peak = rss0;
    const sampler = setInterval(() => { try { peak = Math.max(peak, rssKiB(server.pid)); } catch (e) {} }, 20);
    for (const c of cases(host)) {
      peak = rssKiB(server.pid);
      const t0 = Date.now();
      let held = [];
      let result = { statuses: [], ms: 0, text: "" }, error = null;
      try {
        if (c.hold) {
          held = await c.hold(server);
          await s.sleep(1200);
        } else {
          result = await c.run(server);
        }
      } catch (e) {
        error = e;
      }
      const normal = await normalState(server);
      for (const sock of held) { clearInterval(sock.dribble); sock.destroy(); }
      const rss = rssKiB(server.pid);
      const line = `${c.name}: statuses ${JSON.stringify(result.statuses)} in ${Date.now() - t0} ms; ` +
                   `normal client ${normal ? normal.status + " in " + normal.ms + " ms" : "no answer within 1 s"}; ` +
                   `RSS ${rss0} -> peak ${peak} -> ${rss} KiB` + (result.biggest ? `; largest state ${result.biggest} B` : "");
      console.log(line);
      try {
        if (error) throw error;
        if (c.check) c.check(result);
        assert.ok(normal && normal.status === 200, "no answer to a normal client within a second");
        if (c.smuggle) assert.notStrictEqual(varOf(normal.state, 61), marker, "a smuggled request set a variable");
        if (process.env.GAUGEHOST_SANITIZED !== "1")
          assert.ok(peak - rss0 < memoryBoundKiB && rss - rss0 < memoryBoundKiB, `memory grew by ${Math.max(peak, rss) - rss0} KiB`);
      } catch (e) {
        failures.push(`${c.name}: ${e.message}`);
      }
      if (!normal) await normalState(server, 15000);   // let a starved server recover for the next row
    }
    clearInterval(sampler);
    assert.notStrictEqual(varOf((await normalState(server, 5000)).state, 61), marker);
    assert.strictEqual(typeof before, "number");
  } finally {
    const t0 = Date.now();
    const code = await s.stopServer(server, 20000);
    console.log(`stopped in ${Date.now() - t0} ms`);
  }
  assert.deepStrictEqual(failures, []);
});

test("Ctrl-C stops the server within a second while clients dribble and idle", async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  const socks = [
    ...(await openSockets(server, 20)),
    ...(await openSockets(server, 20, (sock) => {
      sock.write(post(server.hostPort, "Content-Type: application/json\r\nContent-Length: 1000\r\n", ""));
      sock.dribble = setInterval(() => { if (!sock.destroyed) sock.write(" "); }, 100);
    })),
  ];
  const port = Number(server.hostPort.split(":").pop());
  const stream = http.get({ host: "127.0.0.1", port, path: "/api/events", headers: { Host: server.hostPort } });
  stream.on("error", () => {});
  await new Promise((resolve) => stream.on("response", (res) => { res.once("data", resolve); res.on("error", () => {}); }));
  const closedAll = Promise.all(socks.map((sock) => new Promise((r) => sock.once("close", r))));
  const t0 = Date.now();
  let code;
  try {
    code = await s.stopServer(server, 10000);
  } finally {
    for (const sock of socks) { clearInterval(sock.dribble); }
  }
  const ms = Date.now() - t0;
  console.log(`stopped in ${ms} ms with ${socks.length} sockets and a stream open`);
  assert.strictEqual(code, 0);
  assert.ok(ms < 1000, `took ${ms} ms to stop`);
  await Promise.race([closedAll, s.sleep(1000)]);
  assert.ok(socks.every((sock) => sock.destroyed || sock.readyState === "closed" || sock.readableEnded), "a connection left open");
  for (const sock of socks) sock.destroy();
});

test("a browser's no-cors POST from another origin changes nothing", { timeout: 60000 }, async () => {
  const server = await s.startServer([path.join(s.dist, "panel.cfg")]);
  const other = http.createServer((req, res) => { res.setHeader("Content-Type", "text/html"); res.end("<p>elsewhere</p>"); });
  await new Promise((r) => other.listen(0, "127.0.0.1", r));
  const browser = await s.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${other.address().port}/`);
    const hidden = hiddenVars(server.hostPort);
    await page.evaluate(async ({ url, hidden }) => {
      // Bodies that put the hidden request at and around 4096 bytes into
      // the stream, where one write of headers and body is split.
      for (const pad of [3000, 3300, 3500, 3600, 3700, 3800, 4000]) {
        for (let k = 0; k < 8; ++k) {
          await fetch(url, { method: "POST", mode: "no-cors", body: " ".repeat(pad + 13 * k) + hidden }).catch(() => {});
        }
      }
    }, { url: `${server.url}/api/vars`, hidden });
    const st = await s.getJson(server, "/api/state");
    assert.notStrictEqual(varOf(st, 61), marker);
  } finally {
    await browser.close();
    other.close();
    assert.strictEqual(await s.stopServer(server), 0);
  }
});

test("a panel file swapped for a named pipe: the last panel runs on and stops on Ctrl-C", async () => {
  const { execFileSync } = require("node:child_process");
  const dir = s.tempCopy(["Orvane.Clock.gau"]);
  const cfg = path.join(dir, "panel.cfg");
  fs.writeFileSync(cfg, "[Window00]\nsize_mm=200,200\ngauge00=Orvane.Clock!Orvane.Clock, 10, 10, 150\n");
  const server = await s.startServer([cfg]);
  try {
    fs.rmSync(cfg);
    execFileSync("mkfifo", [cfg]);
    let st = null;
    for (let i = 0; i < 30 && !(st && st.error); ++i) {
      await s.sleep(100);
      const r = await normalState(server);
      assert.ok(r && r.status === 200, "no answer to a normal client within a second");
      st = r.state;
    }
    console.log(`reload error: ${st.error}`);
    assert.match(st.error || "", /named pipe/);
    assert.strictEqual(st.gauges.length, 1, "the last panel is gone");
  } finally {
    const t0 = Date.now();
    assert.strictEqual(await s.stopServer(server, 5000), 0);
    assert.ok(Date.now() - t0 < 1000, `took ${Date.now() - t0} ms to stop`);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
