// The live panel page: one event stream says which gauges changed; only
// those gauges' pictures are fetched. Controls post to the JSON interface.
"use strict";

const $ = (id) => document.getElementById(id);
const hex = (n) => "0x" + Number(n).toString(16).toUpperCase();
// An event by its name from the host's catalogue, with its number.
const eventName = (a) => a.event_name ? `${a.event_name} (${hex(a.event)})` : hex(a.event);
let state = null;          // the last /api/state
let layout = -1;
const images = [];         // per gauge: {img, want, shown, busy}
const varInputs = new Map(); // number -> [{range, box}]
let dragging = null;       // the variable whose control is in the user's hand
// Whether this client may change the panel (/api/state's "client"); a view
// client's controls are disabled, each saying why.
const access = {control: true, why: ""};

async function post(path, body) {
  const res = await fetch(path, {method: "POST", headers: {"Content-Type": "application/json"},
                                 body: JSON.stringify(body)});
  const text = await res.text();
  if (!res.ok) { addLog(text.trim()); return null; }
  return JSON.parse(text);
}

// Posts the latest value only: while one request is out, newer values wait.
function latestOnly(send) {
  let busy = false, next = null;
  const run = async (v) => {
    busy = true;
    try { await send(v); } finally { busy = false; }
    if (next !== null) { const n = next; next = null; run(n); }
  };
  return (v) => { if (busy) next = v; else run(v); };
}

function lockControl(el) {
  el.disabled = !access.control;
  if (!access.control) el.title = access.why;
}

function showAccess(client) {
  access.control = !client || client.control;
  access.why = access.control ? "" : client.why;
  document.body.dataset.control = access.control;
  $("access").hidden = access.control;
  $("access").textContent = access.why;
  for (const id of ["play", "speed", "time", "feed-pause"]) lockControl($(id));
}

function addLog(text) {
  const li = document.createElement("li");
  li.textContent = text;
  li.title = text;
  $("log").appendChild(li);
  while ($("log").children.length > 200) $("log").firstChild.remove();
  $("log").scrollTop = $("log").scrollHeight;
}

// ---- the panel

function pct(v, of) { return (100 * v / of) + "%"; }

function place(el, r) {
  const W = state.panel.width, H = state.panel.height;
  el.style.left = pct(r.x, W); el.style.top = pct(r.y, H);
  el.style.width = pct(r.width, W); el.style.height = pct(r.height, H);
}

function buildPanel() {
  const panel = $("panel");
  for (const el of [...panel.querySelectorAll("img, .stopped")]) el.remove();
  panel.style.setProperty("--aspect", state.panel.width / state.panel.height);
  panel.style.setProperty("--served-width", state.panel.width + "px");
  // The windows' background pictures under the gauges (each layout anew).
  panel.style.backgroundImage = `url(/api/board.png?layout=${state.panel.layout})`;
  panel.style.aspectRatio = state.panel.width + " / " + state.panel.height;
  $("overlay").setAttribute("viewBox", `0 0 ${state.panel.width} ${state.panel.height}`);
  images.length = 0;
  for (const g of state.gauges) {
    const img = document.createElement("img");
    img.alt = g.name;
    img.dataset.gauge = g.index;
    img.dataset.name = g.name;
    img.draggable = false;
    place(img, g.pixels);  // the whole pixels the server's picture covers
    panel.insertBefore(img, $("overlay"));
    images.push({img, want: g.version, shown: 0, busy: false, url: null});
    if (g.fault) {
      const box = document.createElement("div");
      box.className = "stopped";
      box.innerHTML = "<b>STOPPED</b>";
      const why = document.createElement("span");
      why.textContent = g.fault;
      box.appendChild(why);
      box.title = g.fault;
      place(box, g.rect);
      panel.insertBefore(box, $("overlay"));
    }
    fetchPicture(g.index);
  }
}

async function fetchPicture(i) {
  const s = images[i];
  if (!s || s.busy || s.shown >= s.want) return;
  s.busy = true;
  try {
    const res = await fetch(`/api/gauge/${i}.png`);
    if (res.ok) {
      const version = Number(res.headers.get("X-Gauge-Version"));
      const url = URL.createObjectURL(await res.blob());
      await new Promise((done) => { s.img.onload = s.img.onerror = done; s.img.src = url; });
      if (s.url) URL.revokeObjectURL(s.url);
      s.url = url;
      s.shown = version;
      s.img.dataset.version = version;
    }
  } finally {
    s.busy = false;
  }
  if (images[i] === s && s.shown < s.want) fetchPicture(i);
}

function panelPoint(ev) {
  const r = $("panel").getBoundingClientRect();
  const k = state.panel.width / r.width;
  return {x: (ev.clientX - r.left) * k, y: (ev.clientY - r.top) * k, px: ev.clientX - r.left, py: ev.clientY - r.top};
}

$("panel").addEventListener("click", async (ev) => {
  const p = panelPoint(ev);
  await post("/api/click", {x: p.x, y: p.y});
});

const svg = (tag, attrs) => {
  const el = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
};

let hoverGauge = -1;
const hover = latestOnly(async (p) => {
  const res = await fetch(`/api/hover?x=${p.x.toFixed(1)}&y=${p.y.toFixed(1)}`);
  if (!res.ok) return;
  const h = await res.json();
  showHover(h, p);
});

function showHover(h, p) {
  const overlay = $("overlay"), tip = $("tip");
  overlay.replaceChildren();
  hoverGauge = h.gauge === null ? -1 : h.gauge;
  if (h.gauge === null || !state.gauges[h.gauge]) { tip.hidden = true; $("panel").style.cursor = ""; return; }
  for (const a of state.gauges[h.gauge].areas)
    overlay.appendChild(svg("rect", {x: a.x, y: a.y, width: a.width, height: a.height, class: a.parent ? "parent" : ""}));
  const a = h.area;
  let html = `<span class="name"></span>`;
  if (a) {
    overlay.appendChild(svg("rect", {x: a.x, y: a.y, width: a.width, height: a.height, class: "hot"}));
    html += `<br><span class="k">help id</span> ${a.help_id ? hex(a.help_id) : "none"}` +
            ` <span class="k">cursor</span> ${a.cursor}` +
            (a.event ? ` <span class="k">event</span> ${eventName(a)}` : "") +
            (a.function ? ` <span class="k">function</span>` : "") +
            `<br><span class="k">${a.parent ? "parent area" : "click area"}</span> ` +
            `(${a.gauge_rect[0]}, ${a.gauge_rect[1]}) ${a.gauge_rect[2]} x ${a.gauge_rect[3]}`;
  } else {
    html += `<br><span class="k">no mouse area</span>`;
  }
  html += ` <span class="k">at</span> (${h.gauge_x}, ${h.gauge_y})`;
  tip.innerHTML = html;
  tip.querySelector(".name").textContent = h.name;
  tip.hidden = false;
  const stage = $("stage").getBoundingClientRect(), panel = $("panel").getBoundingClientRect();
  tip.style.left = (panel.left - stage.left + p.px + 14) + "px";
  tip.style.top = (panel.top - stage.top + p.py + 14) + "px";
  $("panel").style.cursor = a && (a.event || a.function) ? "pointer" : "crosshair";
}

$("panel").addEventListener("mousemove", (ev) => hover(panelPoint(ev)));
$("panel").addEventListener("mouseleave", () => {
  setTimeout(() => { $("overlay").replaceChildren(); $("tip").hidden = true; }, 50);
});

// ---- variables

const sendVars = latestOnly((body) => post("/api/vars", body));

function step(v) {
  if (v.step > 0) return v.step;
  const span = v.max - v.min;
  if (Number.isInteger(v.min) && Number.isInteger(v.max) && span >= 20) return 1;
  return span / 1000;
}

function varControl(v) {
  const row = document.createElement("div");
  row.className = "var";
  row.dataset.search = `${v.number} ${v.name} ${v.meaning}`.toLowerCase();
  const label = document.createElement("label");
  label.innerHTML = `<b></b> <span></span><span class="fed"></span>`;
  label.querySelector("b").textContent = v.number;
  label.querySelector("span").textContent = (v.name || "variable") + (v.unit ? ` (${v.unit})` : "");
  label.title = v.meaning || "";
  const box = document.createElement("input");
  box.type = "number"; box.step = "any"; box.value = v.value; box.dataset.var = v.number;
  box.setAttribute("aria-label", `variable ${v.number} value`);
  const range = document.createElement("input");
  range.type = "range"; range.min = v.min; range.max = v.max; range.step = step(v);
  range.value = v.value; range.dataset.var = v.number;
  range.setAttribute("aria-label", `variable ${v.number} ${v.name}`);
  range.addEventListener("input", () => {
    dragging = v.number;
    for (const c of varInputs.get(v.number)) { c.box.value = range.value; if (c.range !== range) c.range.value = range.value; }
    sendVars({[v.number]: Number(range.value)});
  });
  range.addEventListener("change", () => { dragging = null; });
  box.addEventListener("change", () => {
    const value = Number(box.value);
    if (!Number.isFinite(value)) return;
    for (const c of varInputs.get(v.number)) {
      if (value > Number(c.range.max)) c.range.max = value;
      if (value < Number(c.range.min)) c.range.min = value;
      c.range.value = value; c.box.value = value;
    }
    sendVars({[v.number]: value});
  });
  lockControl(box); lockControl(range);
  row.append(label, box, range);
  if (!varInputs.has(v.number)) varInputs.set(v.number, []);
  varInputs.get(v.number).push({range, box});
  return row;
}

function buildVariables() {
  const groups = $("groups");
  const open = new Set([...groups.querySelectorAll("details[open]")].map((d) => d.dataset.key));
  groups.replaceChildren();
  varInputs.clear();
  const byNumber = new Map(state.variables.map((v) => [v.number, v]));
  const shown = new Set();
  state.gauges.forEach((g, i) => {
    if (!g.variables.length) return;
    const d = document.createElement("details");
    d.dataset.key = g.key;
    if (open.has(g.key) || (open.size === 0 && i === 0)) d.open = true;
    const s = document.createElement("summary");
    s.textContent = g.name;
    const small = document.createElement("small");
    small.textContent = g.variables.length + (g.variables.length === 1 ? " variable" : " variables");
    s.appendChild(small);
    d.appendChild(s);
    for (const n of g.variables) if (byNumber.has(n)) { d.appendChild(varControl(byNumber.get(n))); shown.add(n); }
    groups.appendChild(d);
  });
  const rest = state.variables.filter((v) => !shown.has(v.number));
  if (rest.length) {
    const d = document.createElement("details");
    d.dataset.key = "other";
    d.open = open.has("other");
    d.innerHTML = "<summary>Other host variables</summary>";
    for (const v of rest) d.appendChild(varControl(v));
    groups.appendChild(d);
  }
  applyFilter();
  markFed();
}

function applyFilter() {
  const f = $("filter").value.trim().toLowerCase();
  for (const row of $("groups").querySelectorAll(".var")) row.hidden = !!f && !row.dataset.search.includes(f);
  if (f) for (const d of $("groups").querySelectorAll("details")) d.open = !!d.querySelector(".var:not([hidden])");
}
$("filter").addEventListener("input", applyFilter);

function showVars(vars) {
  for (const [n, value] of Object.entries(vars)) {
    const number = Number(n);
    if (number === dragging) continue;
    for (const c of varInputs.get(number) || []) {
      if (document.activeElement !== c.box) c.box.value = +value.toFixed(4);
      c.range.value = value;
    }
  }
}

// ---- failures

function buildFailures() {
  const list = $("failure-list");
  list.replaceChildren();
  const keys = new Set([...state.failures.keys, ...state.failures.active]);
  if (!keys.size) { list.innerHTML = `<span class="none">No gauge here lists a failure key.</span>`; return; }
  for (const k of [...keys].sort((a, b) => a - b)) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox"; box.dataset.key = k;
    lockControl(box);
    // What the key does to which gauges, from their failure lists.
    const byAction = new Map();
    for (const e of (state.failures.effects || {})[k] || []) {
      if (!byAction.has(e.action)) byAction.set(e.action, new Set());
      byAction.get(e.action).add(e.gauge);
    }
    const what = [...byAction].map(([action, gauges]) => `${action} ${[...gauges].join(", ")}`).join("; ");
    label.title = what;
    box.addEventListener("change", () => {
      const active = [...list.querySelectorAll("input:checked")].map((b) => Number(b.dataset.key));
      post("/api/failures", {active});
    });
    const text = document.createElement("span");
    text.textContent = what ? `${k}: ${what}` : `key ${k}`;
    label.append(box, text);
    list.appendChild(label);
  }
  showFailures(state.failures.active);
}

function showFailures(active) {
  const on = new Set(active);
  for (const box of $("failure-list").querySelectorAll("input")) {
    box.checked = on.has(Number(box.dataset.key));
    box.parentElement.classList.toggle("on", box.checked);
  }
}

// ---- flight

let timeDragging = false;
const seek = latestOnly((t) => post("/api/flight", {time: t}));

function showFlight(f) {
  const play = $("play");
  play.textContent = f.playing ? "Pause" : "Play";
  play.classList.toggle("playing", f.playing);
  play.dataset.playing = f.playing;
  if (!timeDragging) $("time").value = f.time;
  const s = Math.floor(f.time);
  $("clock").textContent = `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
  const speed = $("speed");
  if (![...speed.options].some((o) => Number(o.value) === f.speed)) speed.add(new Option(f.speed));
  speed.value = String(f.speed);
}

$("play").addEventListener("click", () => post("/api/flight", {play: $("play").dataset.playing !== "true"}));
$("speed").addEventListener("change", () => post("/api/flight", {speed: Number($("speed").value)}));
$("time").addEventListener("input", () => { timeDragging = true; seek(Number($("time").value)); });
$("time").addEventListener("change", () => { timeDragging = false; });

// ---- the feed

let feed = null;  // the last /api/feed

// Each variable's row says whether the feed drives it; each gauge's
// summary how many of its variables the feed leaves alone.
function markFed() {
  const driven = feed && feed.active ? new Set(feed.driven.map((d) => d.number)) : null;
  for (const row of $("groups").querySelectorAll(".var")) {
    const n = Number(row.querySelector("input").dataset.var);
    if (!driven) { delete row.dataset.fed; row.querySelector(".fed").textContent = ""; continue; }
    row.dataset.fed = driven.has(n);
    row.querySelector(".fed").textContent = driven.has(n) ? "fed" : "not fed";
  }
  if (!state) return;
  for (const d of $("groups").querySelectorAll("details")) {
    const g = state.gauges.find((x) => x.key === d.dataset.key);
    const small = d.querySelector("summary small");
    if (!g || !small) continue;
    const unfed = driven ? g.variables.filter((n) => !driven.has(n)).length : 0;
    small.textContent = g.variables.length + (g.variables.length === 1 ? " variable" : " variables") +
                        (unfed ? `, ${unfed} not fed` : "");
    d.dataset.unfed = unfed;
  }
}

function listItems(ul, items) {
  ul.replaceChildren(...items.map(([name, note, cls]) => {
    const li = document.createElement("li");
    li.textContent = name + " ";
    const span = document.createElement("span");
    span.className = cls; span.textContent = note;
    li.appendChild(span);
    return li;
  }));
}

function showFeed(f) {
  const before = feed ? JSON.stringify(feed.driven) : "";
  feed = f;
  $("feed").hidden = !f.active;
  if (!f.active) return;
  $("feed-source").textContent = f.source;
  const st = $("feed-state");
  st.textContent = f.state;
  st.dataset.state = f.state;
  $("feed-rate").textContent = f.state === "receiving" ? `${f.lines_per_second.toFixed(1)} lines/s` : f.why || "";
  // The flight does not play over the feed (the server refuses it too); a
  // view client's controls stay locked for their own reason.
  for (const id of ["play", "time"]) {
    if (!access.control) { lockControl($(id)); continue; }
    $(id).disabled = !!f.holds_flight;
    $(id).title = f.holds_flight || "";
  }
  $("feed-counts").textContent = `${f.lines} lines, ${f.bad} bad` + (f.skipped ? `, ${f.skipped} dropped in a flood` : "");
  $("feed-bad").hidden = !f.last_bad;
  if (f.last_bad) { $("feed-bad-reason").textContent = f.last_bad.reason; $("feed-bad-line").textContent = f.last_bad.line; }
  $("feed-pause").textContent = f.paused ? "Resume" : "Pause";
  $("feed-pause").dataset.paused = f.paused;
  $("feed-driven").querySelector("small").textContent = f.driven.length;
  $("feed-undriven").querySelector("small").textContent = f.undriven.length;
  if (JSON.stringify(f.driven) !== before) {
    listItems($("feed-driven").querySelector("ul"),
              f.driven.map((d) => [`${d.number} ${d.name}`, "= " + d.expression, "expr"]));
    listItems($("feed-undriven").querySelector("ul"),
              f.undriven.map((d) => [`${d.number} ${d.name}`, d.why, "why"]));
    markFed();
  }
}

async function pollFeed() {
  try {
    const res = await fetch("/api/feed");
    if (res.ok) showFeed(await res.json());
  } catch (e) { /* the server went away; the link dot says so */ }
  if (!feed || feed.active) setTimeout(pollFeed, 500);
}

$("feed-pause").addEventListener("click", async () => {
  const f = await post("/api/feed", {paused: $("feed-pause").dataset.paused !== "true"});
  if (f) showFeed(f);
});

// ---- state and the event stream

function showError(error) {
  $("error").hidden = !error;
  $("error").textContent = error ? "reload failed, showing the last good panel: " + error : "";
}

async function loadState() {
  const res = await fetch("/api/state");
  state = await res.json();
  layout = state.panel.layout;
  $("file").textContent = state.panel.path || state.panel.file;
  $("file").title = "the file this server serves";
  showAccess(state.client);
  studio.setup(!!state.panel.read_only, access.why);
  studio.fileChanged();
  $("flight-name").textContent = state.flight.name;
  $("time").max = state.flight.duration;
  buildPanel();
  buildDisplayLinks();
  buildVariables();
  buildFailures();
  showFlight(state.flight);
  showError(state.error);
  document.body.dataset.ready = "true";
}

// The cockpit displays: every window, and each window on its own.
function buildDisplayLinks() {
  const links = [["/display", "all"], ...state.panel.windows.map((w) => [`/display?window=${w}`, String(w)])];
  $("displays").replaceChildren("Displays:", ...links.map(([href, text]) => {
    const a = document.createElement("a");
    a.href = href;
    a.target = "_blank";
    a.textContent = text;
    a.title = text === "all" ? "every window on one screen" : `window ${text} on a screen of its own`;
    return a;
  }));
}

function showFrames() {
  if (!state) return;
  $("frames").textContent = `${state.gauges.length} gauges`;
}

function listen() {
  const events = new EventSource("/api/events");
  events.onopen = () => $("link").classList.add("live");
  events.onerror = () => $("link").classList.remove("live");
  events.onmessage = async (m) => {
    const c = JSON.parse(m.data);
    if (c.layout !== undefined && c.layout !== layout) await loadState();
    if (c.gauges) for (const [i, v] of Object.entries(c.gauges)) {
      const s = images[Number(i)];
      if (s) { s.want = Math.max(s.want, v); fetchPicture(Number(i)); }
    }
    if (c.vars) showVars(c.vars);
    if (c.log) c.log.forEach(addLog);
    if (c.flight) showFlight(c.flight);
    if ("error" in c) showError(c.error);
    if (c.failures) showFailures(c.failures);
    showFrames();
  };
}

$("zoom").addEventListener("click", () => {
  const actual = document.body.classList.toggle("actual-size");
  $("zoom").textContent = actual ? "Fit" : "1:1";
  $("zoom").setAttribute("aria-pressed", actual);
});

function setDrawer(open) {
  document.body.classList.toggle("drawer-open", open);
  $("drawer").setAttribute("aria-expanded", open);
}
$("drawer").addEventListener("click", () => setDrawer(!document.body.classList.contains("drawer-open")));
// A tap beside the open drawer, or Escape, folds it away.
document.addEventListener("pointerdown", (ev) => {
  if (document.body.classList.contains("drawer-open") && !ev.target.closest("aside, #drawer")) setDrawer(false);
});
document.addEventListener("keydown", (ev) => { if (ev.key === "Escape") setDrawer(false); });

loadState().then(() => { listen(); pollFeed(); });
