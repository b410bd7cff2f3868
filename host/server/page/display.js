// A cockpit display: the panel's gauges (every window side by side, or one
// window with ?window=N) filling the screen, aspect kept, on black; drawn
// here from the host's element states at the screen's own resolution. A tap
// or click goes through the gauges' mouse areas.
"use strict";

const board = document.getElementById("board");
const gauges = document.getElementById("gauges");
const message = document.getElementById("message");
const params = new URLSearchParams(location.search);
const wanted = params.has("window") ? params.get("window") : null;
const drawing = new GaugeDrawing();
let area = null;     // the design-unit rectangle shown: {x, y, width, height}
let shown = [];      // the gauges drawn
let windows = [];    // the windows drawn
let view = [1, 0, 0, 1, 0, 0];  // design units -> device pixels
let boardDirty = true, queued = false;
// For tests and the curious: the frames drawn and what drawing them cost.
const stats = {framesSeen: 0, drawMs: [], lastFrame: 0};
window.ghDisplay = {drawing, stats, ready: () => !!area && drawing.pending === 0 && drawing.dirty.size === 0};

function say(text) {
  message.textContent = text;
  message.hidden = !text;
  board.hidden = gauges.hidden = !!text;
}

function chooseArea(scene) {
  if (wanted === null) {
    windows = scene.windows;
    shown = scene.gauges.map((g) => g.index);
    return {x: 0, y: 0, width: scene.panel.width, height: scene.panel.height};
  }
  const n = /^\d{1,3}$/.test(wanted) ? Number(wanted) : -1;
  const w = scene.windows.find((r) => r.window === n);
  if (!w) {
    const have = scene.windows.map((r) => r.window).join(", ");
    say(`This panel has no window ${wanted.slice(0, 20)}. Its windows: ${have}.`);
    return null;
  }
  windows = [w];
  shown = scene.gauges.filter((g) => g.window === n).map((g) => g.index);
  return {x: w.x, y: 0, width: w.width, height: w.height};
}

function layout() {
  const dpr = window.devicePixelRatio || 1;
  const W = Math.max(1, Math.round(innerWidth * dpr)), H = Math.max(1, Math.round(innerHeight * dpr));
  for (const c of [board, gauges]) if (c.width !== W || c.height !== H) { c.width = W; c.height = H; }
  if (!area) return;
  const s = Math.min(W / area.width, H / area.height);
  view = [s, 0, 0, s, (W - area.width * s) / 2 - area.x * s, (H - area.height * s) / 2 - area.y * s];
  boardDirty = true;
  gauges.getContext("2d").clearRect(0, 0, W, H);
  drawing.allDirty();
  paintSoon();
}

function paintBoard() {
  const ctx = board.getContext("2d");
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = "#000";
  ctx.fillRect(0, 0, board.width, board.height);
  const [r, g, b] = drawing.scene.board.map((v) => Math.round(v * 255));
  ctx.setTransform(...view);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = view[0] < 1 ? "medium" : "low";
  for (const w of windows) {
    ctx.fillStyle = `rgb(${r}, ${g}, ${b})`;
    ctx.fillRect(w.x, 0, w.width, w.height);
    const picture = w.background && drawing.pictures.get(w.background);
    if (picture) ctx.drawImage(picture, w.x, 0, w.width, w.height);
  }
  boardDirty = false;
}

function paintSoon() {
  if (queued) return;
  queued = true;
  requestAnimationFrame(() => {
    queued = false;
    if (!area || !drawing.scene) return;
    const start = performance.now();
    if (boardDirty) paintBoard();
    const changed = drawing.dirty.size > 0;
    drawing.paint(gauges.getContext("2d"), view, shown);
    if (changed) {
      stats.drawMs.push(performance.now() - start);
      if (stats.drawMs.length > 500) stats.drawMs.shift();
    }
  });
}

drawing.onchange = () => { boardDirty = true; paintSoon(); };

followDisplayStream(drawing, {
  scene(scene) {
    say("");
    area = chooseArea(scene);
    layout();
  },
  states() {
    if (drawing.frame !== stats.lastFrame) { ++stats.framesSeen; stats.lastFrame = drawing.frame; }
    paintSoon();
  },
  badProtocol() {
    say("This display does not understand the server's messages (a newer server?); reloading…");
    setTimeout(() => location.reload(), 3000);
  },
});

addEventListener("resize", layout);

// A tap or click: the panel point under it, through the gauges' mouse areas.
gauges.addEventListener("click", (ev) => {
  if (!area || !drawing.scene) return;
  const dpr = window.devicePixelRatio || 1;
  const x = (ev.clientX * dpr - view[4]) / view[0], y = (ev.clientY * dpr - view[5]) / view[3];
  if (!windows.some((w) => x >= w.x && x < w.x + w.width && y >= 0 && y < w.height)) return;
  const k = drawing.scene.panel.click_scale;
  fetch("/api/click", {method: "POST", headers: {"Content-Type": "application/json"},
                       body: JSON.stringify({x: x * k, y: y * k})}).catch(() => {});
});

// The cursor and the full-screen button show while the pointer moves.
let idleTimer = null;
function wake() {
  document.body.classList.remove("idle");
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => document.body.classList.add("idle"), 3000);
}
document.body.classList.add("idle");
addEventListener("pointermove", wake);
addEventListener("pointerdown", wake);

document.getElementById("full").addEventListener("click", (ev) => {
  ev.stopPropagation();
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else document.documentElement.requestFullscreen().catch(() => {});
});

// The screen kept awake while the display shows (asked again when the page
// is shown again; browsers drop the lock with a hidden page).
async function keepAwake() {
  try { if (navigator.wakeLock && document.visibilityState === "visible") await navigator.wakeLock.request("screen"); }
  catch (_) { /* not granted: the screen may sleep */ }
}
document.addEventListener("visibilitychange", keepAwake);
keepAwake();
