// Real FlightGear feeding the live panel: installs FlightGear (Debian's
// package) when it is missing, starts it headless flying the c172p with
// the protocol `gaugehost feed flightgear-protocol` writes, sending to
// `gaugehost serve --feed` over UDP on the loopback, and checks for about
// 30 s that the panel receives its lines and shows its flight. Prints the
// time each step took and FlightGear's line rate.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { execFileSync, spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const s = require("../server/support");

const seconds = (since) => ((Date.now() - since) / 1000).toFixed(1);
const listenSeconds = 30;

function have(program) {
  return spawnSync("sh", ["-c", `command -v ${program}`]).status === 0;
}

// Debian installs FlightGear's program among the games.
const fgfs = () => (have("fgfs") ? "fgfs" : "/usr/games/fgfs");

function install() {
  if (fs.existsSync("/usr/games/fgfs") || have("fgfs")) {
    if (have("xvfb-run")) return "already installed";
  }
  const sudo = process.getuid() === 0 ? [] : ["sudo"];
  const apt = (args) => {
    const r = spawnSync(sudo.length ? "sudo" : "apt-get", [...(sudo.length ? ["apt-get"] : []), "-o", "DPkg::Lock::Timeout=900", ...args],
                        { stdio: "inherit", env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
    assert.strictEqual(r.status, 0, "apt-get " + args.join(" "));
  };
  apt(["update", "-qq"]);
  apt(["install", "-y", "-qq", "--no-install-recommends", "flightgear", "xvfb", "xauth"]);
  return "installed";
}

let server, fg, fgLog = "", fgEnded = null;

test.after(async () => {
  if (fg && fgEnded === null) {
    try { process.kill(-fg.pid, "SIGTERM"); } catch (e) { /* gone */ }
    await s.sleep(3000);
    try { process.kill(-fg.pid, "SIGKILL"); } catch (e) { /* gone */ }
  }
  if (server) await s.stopServer(server);
});

test("FlightGear drives the live panel over UDP on the loopback", { timeout: 3500 * 1000 }, async () => {
  const started = Date.now();
  const how = install();
  console.log(`flightgear lane: FlightGear ${how} in ${seconds(started)} s`);

  server = await s.startServer([path.join(s.dist, "panel.cfg"), "--feed", "udp:127.0.0.1:0"]);
  const port = Number(server.output().out.match(/feed: udp 127\.0\.0\.1:(\d+)/)[1]);
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "gaugehost-fg-"));
  fs.mkdirSync(path.join(data, "Protocol"));
  fs.writeFileSync(path.join(data, "Protocol", "gaugehost.xml"),
                   execFileSync(s.gaugehost, ["feed", "flightgear-protocol"]));
  const home = process.env.FLIGHTGEAR_HOME || path.join(data, "home");
  fs.mkdirSync(home, { recursive: true });

  const launched = Date.now();
  const hidden = ["terrain", "models", "aircraft", "clouds"].map((m) => `--prop:/sim/rendering/draw-mask/${m}=false`);
  fg = spawn("xvfb-run", ["-a", "-s", "-screen 0 800x600x24", fgfs(),
                          `--data=${data}`,
                          `--generic=socket,out,10,127.0.0.1,${port},udp,gaugehost`,
                          "--aircraft=c172p", "--airport=KSFO", "--in-air", "--altitude=2500",
                          "--vc=90", "--heading=284", "--timeofday=noon",
                          "--geometry=320x240", "--disable-sound", "--disable-terrasync",
                          "--disable-real-weather-fetch", "--disable-ai-traffic", "--disable-splash-screen",
                          ...hidden],
             { detached: true, stdio: ["ignore", "pipe", "pipe"],
               env: { ...process.env, DBUS_FATAL_WARNINGS: "0", FG_HOME: home } });
  fg.on("exit", (code, signal) => { fgEnded = signal || code; });
  const keep = (d) => { fgLog = (fgLog + d).slice(-20000); };
  fg.stdout.on("data", keep);
  fg.stderr.on("data", keep);

  // The first lines come after FlightGear has started (a minute or more the
  // first time, while it builds its navigation cache).
  let feed;
  for (;;) {
    feed = await s.getJson(server, "/api/feed");
    if (feed.good > 0) break;
    assert.strictEqual(fgEnded, null, "FlightGear stopped:\n" + fgLog.slice(-3000));
    assert.ok(Date.now() - launched < 600 * 1000, "no line from FlightGear in 600 s:\n" + fgLog.slice(-3000));
    await s.sleep(500);
  }
  console.log(`flightgear lane: first line ${seconds(launched)} s after FlightGear started`);

  const from = { at: Date.now(), lines: feed.lines };
  const samples = [];
  while (Date.now() - from.at < listenSeconds * 1000) {
    await s.sleep(1000);
    const st = await s.getJson(server, "/api/state");
    feed = await s.getJson(server, "/api/feed");
    samples.push({ st, feed });
    assert.strictEqual(fgEnded, null, "FlightGear stopped:\n" + fgLog.slice(-3000));
  }
  const rate = (feed.lines - from.lines) / ((Date.now() - from.at) / 1000);
  console.log(`flightgear lane: ${feed.lines} lines, ${feed.bad} bad, ${rate.toFixed(1)} lines/s over ` +
              `${listenSeconds} s (the feed's own figure: ${feed.lines_per_second.toFixed(1)} lines/s); ` +
              `whole lane ${seconds(started)} s`);

  assert.strictEqual(feed.bad, 0, JSON.stringify(feed.last_bad));
  assert.ok(rate > 2, `only ${rate} lines a second`);
  assert.ok(samples.every((x) => x.feed.state === "receiving"), "the feed went stale while FlightGear ran");
  // Every column of the shipped protocol arrived, so the map drives every
  // variable it has a line for.
  assert.deepStrictEqual(feed.undriven.filter((u) => /has no column/.test(u.why)), []);
  const value = (st, n) => st.variables.find((v) => v.number === n).value;
  const element = (st, module, kind, id) =>
    st.gauges.find((g) => g.module === module).elements.find((e) => e.kind === kind && e.id === id);
  const last = samples[samples.length - 1].st;
  // Flying at about 90 kt with fuel aboard, the clock at local noon-ish.
  assert.ok(value(last, 61) > 30 && value(last, 61) < 200, `airspeed ${value(last, 61)}`);
  assert.ok(value(last, 304) > 0 && value(last, 305) > 0, "fuel");
  assert.ok(value(last, 292) > 0, "the left tank's capacity");
  assert.ok(value(last, 3) >= 0 && value(last, 3) <= 23);
  // The panel shows it: the HSI card at the heading, the airspeed needle
  // moving with the airspeed.
  const card = element(last, "Orvane_hsi", "sprite", 8960).rotation_ccw;
  assert.ok(Math.abs(((card - value(last, 81)) % 360 + 540) % 360 - 180) < 2, `card ${card} heading ${value(last, 81)}`);
  const needles = samples.map((x) => element(x.st, "orvane_airspeed", "needle", 4112).angle);
  assert.ok(new Set(samples.map((x) => value(x.st, 61))).size > 1, "the airspeed never changed");
  assert.ok(new Set(needles).size > 1, "the airspeed needle never moved");
});
