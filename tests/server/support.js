// Starting gaugehost serve on a free loopback port, a headless Debian
// chromium, and small helpers the server tests share.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");

const gaugehost = process.env.GAUGEHOST;
const dist = process.env.GAUGE_DIST_DIR;
if (!gaugehost || !dist) throw new Error("GAUGEHOST and GAUGE_DIST_DIR must be set");

// Starts the server; resolves once it prints its URL.
function startServer(args) {
  return new Promise((resolve, reject) => {
    const proc = spawn(gaugehost, ["serve", ...args, "--port", "0"], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "", err = "";
    const timer = setTimeout(() => { proc.kill("SIGKILL"); reject(new Error("no URL printed: " + out + err)); }, 20000);
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/([^\s/]+)\//);
      if (m && !proc.url) {
        clearTimeout(timer);
        proc.url = m[0].replace(/\/$/, "");
        proc.hostPort = m[1];
        resolve(proc);
      }
    });
    proc.stderr.on("data", (d) => { err += d; });
    proc.output = () => ({ out, err });
    proc.on("exit", (code) => { clearTimeout(timer); if (!proc.url) reject(new Error(`exited ${code}: ${err}`)); });
  });
}

// Ctrl-C, as a user would; resolves with the exit code.
function stopServer(proc, timeoutMs = 8000) {
  return new Promise((resolve, reject) => {
    if (proc.exitCode !== null) return resolve(proc.exitCode);
    const timer = setTimeout(() => { proc.kill("SIGKILL"); reject(new Error("server did not stop on SIGINT")); }, timeoutMs);
    proc.once("exit", (code, signal) => { clearTimeout(timer); resolve(code === null ? signal : code); });
    proc.kill("SIGINT");
  });
}

// A raw HTTP request, so tests can send any Host header and body; `from`
// binds the client's end to that loopback address (another client).
function request(proc, { method = "GET", path: p = "/", headers = {}, body = null, from = undefined }) {
  const [host, port] = [proc.hostPort.replace(/:\d+$/, ""), Number(proc.hostPort.split(":").pop())];
  return new Promise((resolve, reject) => {
    const req = http.request({ host, port, method, path: p, headers: { Host: proc.hostPort, ...headers }, agent: false,
                               localAddress: from },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      });
    req.on("error", reject);
    if (body !== null && !headers["Transfer-Encoding"]) req.setHeader("Content-Length", Buffer.byteLength(body));
    if (body !== null) req.write(body);
    req.end();
  });
}

async function getJson(proc, p) {
  const r = await request(proc, { path: p });
  if (r.status !== 200) throw new Error(`${p}: ${r.status} ${r.body}`);
  return JSON.parse(r.body.toString());
}

function postJson(proc, p, value) {
  return request(proc, { method: "POST", path: p, headers: { "Content-Type": "application/json" },
                         body: typeof value === "string" ? value : JSON.stringify(value) });
}

async function launchBrowser() {
  const { chromium } = require("playwright-core");
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                           args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"] });
}

// A page at the server's URL once the page has built the panel and every
// gauge shows a picture.
async function openPage(browser, proc) {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1000 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.errors = errors;
  await page.goto(proc.url + "/");
  await page.waitForSelector("body[data-ready=true]");
  await page.waitForFunction(() => [...document.querySelectorAll("#panel img")].every((i) => i.dataset.version));
  await showAtServedSize(page);
  return page;
}

// The page scales the panel to the space it has; at actual size (the
// header's 1:1 button) it shows the server's pixels one to one.
async function showAtServedSize(page) {
  await page.click("#zoom");
  await page.waitForSelector("body.actual-size");
}

// Waits until gauge `index`'s picture on the page has not changed for
// `quietMs` (rate-limited needles take several frames to settle).
async function settled(page, index, quietMs = 600, timeoutMs = 15000) {
  const start = Date.now();
  let last = null, since = Date.now();
  while (Date.now() - start < timeoutMs) {
    const v = await page.getAttribute(`#panel img[data-gauge="${index}"]`, "data-version");
    if (v !== last) { last = v; since = Date.now(); }
    else if (Date.now() - since >= quietMs) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`gauge ${index} never settled`);
}

// A screenshot of a rectangle of the page, decoded.
async function grab(page, clip) {
  const { PNG } = require("pngjs");
  return PNG.sync.read(await page.screenshot({ clip }));
}

// How many pixels differ by more than `tolerance` in any channel.
function differingPixels(a, b, tolerance = 24) {
  if (a.width !== b.width || a.height !== b.height) throw new Error("sizes differ");
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    for (let c = 0; c < 3; ++c)
      if (Math.abs(a.data[i + c] - b.data[i + c]) > tolerance) { ++n; break; }
  return n;
}

function tempCopy(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "gaugehost-serve-"));
  for (const f of files) fs.copyFileSync(path.join(dist, f), path.join(dir, f));
  return dir;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The gauge keys a panel file places in its first window, in order: what the
// server shows of it, whatever the panel holds.
function placedGauges(text) {
  const keys = [];
  let window = -1;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.replace(/(;|\/\/).*$/, "").trim();
    if (/^\[window\d+\]$/i.test(line)) ++window;
    else if (/^\[/.test(line) && window === 0) window = 1;
    const m = /^(gauge\d+)\s*=/i.exec(line);
    if (m && window === 0) keys.push(m[1]);
  }
  return keys;
}

// A BMP file: 24 bits, or 8 bits with a palette, colour(x, y) -> 0xRRGGBB.
function bmp(width, height, bits, colour) {
  const palette = [];
  const row = ((width * bits / 8) + 3) & ~3;
  const pixels = Buffer.alloc(row * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const c = colour(x, y), at = (height - 1 - y) * row;
      if (bits === 8) {
        let i = palette.indexOf(c);
        if (i < 0) { palette.push(c); i = palette.length - 1; }
        pixels[at + x] = i;
      } else {
        pixels[at + 3 * x] = c & 0xFF; pixels[at + 3 * x + 1] = (c >> 8) & 0xFF; pixels[at + 3 * x + 2] = c >> 16;
      }
    }
  const table = bits === 8 ? 1024 : 0;
  const head = Buffer.alloc(14 + 40 + table);
  head.write("BM", 0);
  head.writeUInt32LE(head.length + pixels.length, 2);
  head.writeUInt32LE(head.length, 10);
  head.writeUInt32LE(40, 14); head.writeInt32LE(width, 18); head.writeInt32LE(height, 22);
  head.writeUInt16LE(1, 26); head.writeUInt16LE(bits, 28); head.writeUInt32LE(pixels.length, 34);
  if (bits === 8) { head.writeUInt32LE(256, 46); palette.forEach((c, i) => head.writeUInt32LE(c, 54 + 4 * i)); }
  return Buffer.concat([head, pixels]);
}

module.exports = { bmp, gaugehost, dist, placedGauges, startServer, stopServer, request, getJson, postJson,
                   launchBrowser, openPage, settled, grab, differingPixels, tempCopy, sleep };
