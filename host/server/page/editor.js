// The panel studio: the panel file's windows as tabs, each gauge line as a
// box to select, drag, resize, nudge, order or delete; modules of the gauge
// folder to add; undo and redo; live layout warnings; save back into the
// one file the server was started with. Every number is in panel units,
// the units of the file's lines, and what a gesture writes is rounded to
// the file's own precision (whole units unless the file uses fractions).
// A gauge is its line: it keeps the key it had in the file ("was"), so a
// save moves its whole line, comment and all, wherever the edit puts it.
// What the host would load of the edit, and the warnings, come from the
// server (POST /api/panel-file/check): the rules have their home there.
"use strict";

const studio = (() => {
  const $ = (id) => document.getElementById(id);
  const S = {
    file: null,        // GET /api/panel-file
    modules: [],       // GET /api/modules
    windows: [],       // the edit: [{width, height, gauges: [{key, module, gauge, x, y, width, height, was}]}]
    pristine: "",      // the edit as loaded, to tell whether there is anything to save
    notLoaded: [],     // per window, the keys a host would not load (from the check)
    tab: 0,
    selected: -1,      // index into the tab's gauges
    undo: [], redo: [],
    dirty: false,
    on: false,
  };
  const snapPixels = 6;  // edges closer than this on screen snap together
  const maxUndo = 200;

  const copy = (v) => JSON.parse(JSON.stringify(v));
  const round = (v) => Math.round(v * 100) / 100;
  // A number a gesture writes, at the file's own precision.
  const fit = (v) => {
    const k = 10 ** ((S.file && S.file.decimals) || 0);
    return Math.round(v * k) / k;
  };
  const win = () => S.windows[S.tab];
  const edited = () => JSON.stringify(S.windows) !== S.pristine;
  const keyNumber = (key) => Number(key.slice(5));
  const keyOf = (key, n) => key.slice(0, 5) + String(n).padStart(2, "0");

  function moduleOf(g) {
    const name = g.module.toLowerCase();
    return S.modules.find((m) => m.module.toLowerCase() === name) || null;
  }

  // The gauge's box in panel units: a width alone keeps the module's
  // aspect, no width means the module's own default width.
  function box(g) {
    const m = moduleOf(g);
    const width = g.width ?? (m ? m.width : 50);
    const aspect = m && m.background_width > 0 ? m.background_height / m.background_width : 1;
    const height = g.width !== null && g.height !== null ? g.height : width * aspect;
    return {x: g.x, y: g.y, width, height};
  }

  // ---- undo and redo: whole snapshots of the edit

  function remember() {
    S.undo.push(copy(S.windows));
    if (S.undo.length > maxUndo) S.undo.shift();
    S.redo.length = 0;
  }
  function undo() {
    if (!S.undo.length) return;
    S.redo.push(copy(S.windows));
    S.windows = S.undo.pop();
    S.selected = Math.min(S.selected, win().gauges.length - 1);
    render();
  }
  function redo() {
    if (!S.redo.length) return;
    S.undo.push(copy(S.windows));
    S.windows = S.redo.pop();
    S.selected = Math.min(S.selected, win().gauges.length - 1);
    render();
  }

  // ---- loading

  // `keepEdits`: a read the builder did not ask for (the file changed), so
  // an edit begun while it was on its way is kept, and so is the selection.
  async function load(keepEdits = false) {
    const [file, modules] = await Promise.all([
      fetch("/api/panel-file").then((r) => r.json()),
      fetch("/api/modules").then((r) => r.json()),
    ]);
    if (keepEdits && S.file && edited()) return;
    const selectedKey = keepEdits && S.windows && S.selected >= 0 ? win()?.gauges[S.selected]?.key : null;
    S.file = file;
    S.modules = modules.modules;
    S.windows = file.windows.map((w) => ({
      width: w.width, height: w.height,
      gauges: w.gauges.map((g) => ({key: g.key, module: g.module, gauge: g.gauge, x: g.x, y: g.y,
                                    width: g.width, height: g.height, was: g.key})),
    }));
    S.pristine = JSON.stringify(S.windows);
    checked = null;
    S.notLoaded = file.windows.map((w) => w.gauges.filter((g) => !g.loaded).map((g) => g.key));
    S.undo.length = 0; S.redo.length = 0;
    S.dirty = false;
    S.tab = Math.min(S.tab, S.windows.length - 1);
    S.selected = selectedKey ? win().gauges.findIndex((g) => g.key === selectedKey) : -1;
    buildModules();
    render();
    if (file.read_only) say("Read-only: the server was started with --read-only.");
  }

  function say(text, kind = "") {
    const el = $("studio-status");
    el.textContent = text;
    el.className = kind;
  }

  // ---- drawing the edit

  function render() {
    if (!S.file) return;
    renderTabs();
    renderWindow();
    renderSelection();
    $("undo").disabled = !S.undo.length;
    $("redo").disabled = !S.redo.length;
    $("save").disabled = S.file.read_only;
    S.dirty = edited();
    document.body.dataset.dirty = S.dirty;
    check();
  }

  function renderTabs() {
    const tabs = $("tabs");
    tabs.replaceChildren();
    S.file.windows.forEach((w, i) => {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "tab" + (i === S.tab ? " on" : "");
      b.textContent = w.title || w.name;
      b.title = w.name + (w.background ? " — " + w.background : "") +
                (w.ident ? " — ident " + w.ident : "") + (w.visible ? " — visible=" + w.visible : "") +
                (w.position ? " — position=" + w.position : "");
      b.dataset.window = i;
      b.addEventListener("click", () => { S.tab = i; S.selected = -1; render(); });
      tabs.appendChild(b);
    });
    $("win-width").value = win().width;
    $("win-height").value = win().height;
  }

  const pct = (v, of) => (100 * v / of) + "%";

  function renderWindow() {
    const w = win(), area = $("edit-window");
    area.style.aspectRatio = `${w.width} / ${w.height}`;
    area.style.setProperty("--aspect", w.width / w.height);
    area.style.backgroundImage = `url(/api/background/${S.tab}.png)`;
    area.replaceChildren();
    w.gauges.forEach((g, i) => {
      const b = box(g), el = document.createElement("div");
      el.className = "eg" + (i === S.selected ? " sel" : "");
      el.dataset.index = i;
      el.dataset.key = g.key;
      el.style.left = pct(b.x, w.width); el.style.top = pct(b.y, w.height);
      el.style.width = pct(b.width, w.width); el.style.height = pct(b.height, w.height);
      el.title = `${g.key}: ${g.module}!${g.gauge}`;
      if ((S.notLoaded[S.tab] || []).includes(g.key)) {
        // Drawn as the host sees it: not at all (the warnings say why).
        el.classList.add("unloaded");
        el.title += " — not loaded: it comes after a gap in the gauge numbers";
      }
      const m = moduleOf(g);
      if (m) {
        const img = document.createElement("img");
        img.src = `/api/module/${m.index}.png`;
        img.alt = g.module;
        img.draggable = false;
        el.appendChild(img);
      } else {
        el.classList.add("missing");
        el.textContent = g.module;
      }
      if (i === S.selected)
        for (const corner of ["nw", "ne", "sw", "se"]) {
          const h = document.createElement("div");
          h.className = "handle " + corner;
          h.dataset.corner = corner;
          el.appendChild(h);
        }
      area.appendChild(el);
    });
  }

  function renderSelection() {
    const g = win().gauges[S.selected];
    $("selected").hidden = !g;
    if (!g) return;
    const b = box(g);
    $("sel-name").textContent = `${g.key} — ${g.module}!${g.gauge}`;
    for (const [id, v] of [["sel-x", b.x], ["sel-y", b.y], ["sel-w", b.width], ["sel-h", b.height]])
      if (document.activeElement !== $(id)) $(id).value = round(v);
  }

  // What a host or a builder would trip over, as the edit stands: asked
  // of the server, one question at a time, the newest edit next.
  let checking = false, checked = null;
  async function check() {
    if (checking || !S.file) return;
    checking = true;
    try {
      for (let asked = JSON.stringify(S.windows); asked !== checked; asked = JSON.stringify(S.windows)) {
        const res = await fetch("/api/panel-file/check", {method: "POST", headers: {"Content-Type": "application/json"},
                                                          body: JSON.stringify({windows: edit()})});
        const text = await res.text();
        checked = asked;
        if (asked !== JSON.stringify(S.windows)) continue;  // edited meanwhile: ask again
        if (!res.ok) { showWarnings([text.trim()]); continue; }
        const answer = JSON.parse(text);
        const was = JSON.stringify(S.notLoaded);
        S.notLoaded = answer.windows.map((w) => w.not_loaded);
        showWarnings(answer.warnings);
        if (JSON.stringify(S.notLoaded) !== was) renderWindow();
        document.body.dataset.checked = asked;
      }
    } catch (e) {
      showWarnings([String(e)]);
    } finally {
      checking = false;
    }
  }

  function showWarnings(warnings) {
    const list = $("layout-warnings");
    list.replaceChildren();
    for (const w of warnings) {
      const li = document.createElement("li");
      li.textContent = w;
      list.appendChild(li);
    }
    $("layout-ok").hidden = list.children.length > 0;
  }

  function buildModules() {
    const list = $("modules");
    list.replaceChildren();
    for (const m of S.modules) {
      const li = document.createElement("li");
      li.tabIndex = 0;
      li.dataset.module = m.module;
      const img = document.createElement("img");
      img.src = `/api/module/${m.index}.png`;
      img.alt = "";
      img.loading = "lazy";
      const text = document.createElement("span");
      text.innerHTML = "<b></b><br><small></small>";
      text.querySelector("b").textContent = m.module;
      text.querySelector("small").textContent = `${m.gauge} — ${round(m.width)} units wide`;
      li.append(img, text);
      const add = () => addGauge(m);
      li.addEventListener("click", add);
      li.addEventListener("keydown", (ev) => { if (ev.key === "Enter") add(); });
      list.appendChild(li);
    }
    filterModules();
  }

  function filterModules() {
    const f = $("module-filter").value.trim().toLowerCase();
    for (const li of $("modules").children) li.hidden = !!f && !li.textContent.toLowerCase().includes(f);
  }

  // ---- edits

  function addGauge(m) {
    if (S.file.read_only) return;
    remember();
    const w = win();
    const used = w.gauges.map((g) => keyNumber(g.key)).filter(Number.isFinite);
    const next = used.length ? Math.max(...used) + 1 : 0;
    const width = Math.min(m.width, w.width / 2);
    w.gauges.push({key: keyOf("gauge", next), module: m.module, gauge: m.gauge,
                   x: fit((w.width - width) / 2), y: fit(w.height / 4),
                   width: fit(width), height: null, was: null});
    S.selected = w.gauges.length - 1;
    render();
  }

  // The gauges numbered after it in its window move down one number, so
  // the numbering has no gap and the host loads every one of them.
  function removeSelected() {
    if (S.selected < 0 || S.file.read_only) return;
    remember();
    const [gone] = win().gauges.splice(S.selected, 1);
    const n = keyNumber(gone.key);
    if (Number.isFinite(n) && !win().gauges.some((g) => keyNumber(g.key) === n))
      for (const g of win().gauges)
        if (keyNumber(g.key) > n) g.key = keyOf(g.key, keyNumber(g.key) - 1);
    S.selected = -1;
    render();
  }

  // Drawn over or under its neighbour: the two swap places in the file's
  // order (each with its whole line) and keep the numbers of the places,
  // so the gauge numbers still run in order.
  function reorder(step) {
    const gs = win().gauges, i = S.selected, j = i + step;
    if (i < 0 || j < 0 || j >= gs.length || S.file.read_only) return;
    remember();
    [gs[i], gs[j]] = [gs[j], gs[i]];
    [gs[i].key, gs[j].key] = [gs[j].key, gs[i].key];
    S.selected = j;
    render();
  }

  function nudge(dx, dy) {
    const g = win().gauges[S.selected];
    if (!g || S.file.read_only) return;
    remember();
    g.x = fit(g.x + dx);
    g.y = fit(g.y + dy);
    render();
  }

  function setNumber(field, value) {
    const g = win().gauges[S.selected];
    if (!g || !Number.isFinite(value) || S.file.read_only) return;
    remember();
    const b = box(g);
    if (field === "x") g.x = value;
    if (field === "y") g.y = value;
    if (field === "w" && value > 0) {
      if (g.width !== null && g.height !== null) g.height = fit(b.height);
      g.width = value;
    }
    if (field === "h" && value > 0) { g.width = fit(b.width); g.height = value; }
    render();
  }

  // ---- pointer: drag to move, corner handles to resize

  let gesture = null;

  function unitsPerPixel() {
    const r = $("edit-window").getBoundingClientRect();
    return win().width / r.width;
  }

  // The value of `edge` snapped to the nearest edge of another gauge or of
  // the window, when one is close on screen.
  function snap(value, candidates, reach) {
    let best = value, distance = reach;
    for (const c of candidates) {
      const d = Math.abs(c - value);
      if (d < distance) { best = c; distance = d; }
    }
    return best;
  }

  // A box at `start`, `size` long, moved so that whichever of its two
  // edges is nearer another edge lies on it.
  function snapEdges(start, size, candidates, reach) {
    const a = snap(start, candidates, reach) - start;
    const b = snap(start + size, candidates, reach) - (start + size);
    if (a === 0) return start + b;
    if (b === 0) return start + a;
    return start + (Math.abs(a) <= Math.abs(b) ? a : b);
  }

  function edges(except) {
    const w = win(), xs = [0, w.width], ys = [0, w.height];
    w.gauges.forEach((g, i) => {
      if (i === except) return;
      const b = box(g);
      xs.push(b.x, b.x + b.width);
      ys.push(b.y, b.y + b.height);
    });
    return {xs, ys};
  }

  function onDown(ev) {
    if (!S.on || ev.button !== 0) return;
    $("edit-window").focus();  // out of a number field: keys act on the gauge
    const target = ev.target.closest(".eg");
    if (!target) { S.selected = -1; render(); return; }
    const i = Number(target.dataset.index);
    S.selected = i;
    const g = win().gauges[i];
    gesture = {index: i, corner: ev.target.dataset.corner || null, x0: ev.clientX, y0: ev.clientY,
               start: copy(g), box: box(g), moved: false};
    $("edit-window").setPointerCapture(ev.pointerId);
    ev.preventDefault();
    render();
  }

  function onMove(ev) {
    if (!gesture || S.file.read_only) return;
    const k = unitsPerPixel(), reach = snapPixels * k;
    const dx = (ev.clientX - gesture.x0) * k, dy = (ev.clientY - gesture.y0) * k;
    if (!gesture.moved) {
      if (Math.abs(ev.clientX - gesture.x0) + Math.abs(ev.clientY - gesture.y0) < 2) return;
      remember();
      gesture.moved = true;
    }
    const g = win().gauges[gesture.index], b0 = gesture.box;
    const {xs, ys} = ev.altKey ? {xs: [], ys: []} : edges(gesture.index);
    if (!gesture.corner) {
      g.x = fit(snapEdges(fit(b0.x + dx), b0.width, xs, reach));
      g.y = fit(snapEdges(fit(b0.y + dy), b0.height, ys, reach));
    } else {
      const east = gesture.corner.includes("e"), south = gesture.corner.includes("s");
      // The opposite corner stays where it is.
      const fx = east ? b0.x : b0.x + b0.width, fy = south ? b0.y : b0.y + b0.height;
      let w = Math.max(1, fit(b0.width + (east ? dx : -dx)));
      const edgeX = snap(east ? fx + w : fx - w, xs, reach);
      w = Math.max(1, fit(east ? edgeX - fx : fx - edgeX));
      const free = ev.shiftKey || (gesture.start.width !== null && gesture.start.height !== null);
      let h;
      if (free) {
        h = Math.max(1, fit(b0.height + (south ? dy : -dy)));
        const edgeY = snap(south ? fy + h : fy - h, ys, reach);
        h = Math.max(1, fit(south ? edgeY - fy : fy - edgeY));
        g.height = h;
      } else {
        h = w * b0.height / b0.width;  // aspect kept: the line gives no height
        g.height = null;
      }
      g.width = w;
      g.x = fit(east ? fx : fx - w);
      g.y = fit(south ? fy : fy - h);
    }
    render();
  }

  function onUp() { gesture = null; }

  function onKey(ev) {
    if (!S.on) return;
    const typing = ["INPUT", "SELECT", "TEXTAREA"].includes(document.activeElement?.tagName);
    const mod = ev.ctrlKey || ev.metaKey;
    if (mod && ev.key.toLowerCase() === "z" && !typing) { ev.preventDefault(); (ev.shiftKey ? redo : undo)(); return; }
    if (mod && ev.key.toLowerCase() === "y" && !typing) { ev.preventDefault(); redo(); return; }
    if (typing || S.selected < 0) return;
    const step = ev.shiftKey ? 10 : 1;
    const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step]};
    if (moves[ev.key]) { ev.preventDefault(); nudge(...moves[ev.key]); }
    else if (ev.key === "Delete" || ev.key === "Backspace") { ev.preventDefault(); removeSelected(); }
    else if (ev.key === "Escape") { S.selected = -1; render(); }
  }

  // ---- saving

  const edit = () => S.windows.map((w) => ({width: w.width, height: w.height, gauges: w.gauges}));

  async function save(overwrite = false) {
    if (S.file.read_only) return;
    say("Saving…");
    const body = {fingerprint: S.file.fingerprint, overwrite, windows: edit()};
    const res = await fetch("/api/panel-file", {method: "POST", headers: {"Content-Type": "application/json"},
                                                body: JSON.stringify(body)});
    const text = await res.text();
    $("conflict").hidden = true;
    if (res.status === 409) {
      const answer = JSON.parse(text);
      $("conflict-text").textContent = answer.message;
      $("conflict").hidden = false;
      say(answer.message, "bad");
      return;
    }
    if (!res.ok) { say(text.trim(), "bad"); return; }
    const answer = JSON.parse(text);
    const selected = S.selected, tab = S.tab;
    await load();
    S.tab = tab; S.selected = selected < win().gauges.length ? selected : -1;
    render();
    say(answer.saved ? answer.message : "Nothing to save: " + answer.message, "ok");
    document.body.dataset.saved = answer.fingerprint;
  }

  // ---- wiring

  function setOn(on) {
    S.on = on;
    document.body.classList.toggle("editing", on);
    $("edit").textContent = on ? "View" : "Edit";
    $("edit").setAttribute("aria-pressed", on);
    if (on && !S.file) load();
    else render();
  }

  function wire() {
    $("edit").addEventListener("click", () => setOn(!S.on));
    const area = $("edit-window");
    area.addEventListener("pointerdown", onDown);
    area.addEventListener("pointermove", onMove);
    area.addEventListener("pointerup", onUp);
    area.addEventListener("pointercancel", onUp);
    document.addEventListener("keydown", onKey);
    $("undo").addEventListener("click", undo);
    $("redo").addEventListener("click", redo);
    $("delete").addEventListener("click", removeSelected);
    $("over").addEventListener("click", () => reorder(+1));
    $("under").addEventListener("click", () => reorder(-1));
    $("save").addEventListener("click", () => save(false));
    $("overwrite").addEventListener("click", () => save(true));
    $("reload").addEventListener("click", async () => {
      if (edited() && !confirm("Reload the file from disk and lose the edits not saved (and their undo history)?")) return;
      $("conflict").hidden = true;
      await load();
    });
    // Leaving the page with edits not saved asks first.
    window.addEventListener("beforeunload", (ev) => {
      if (S.file && edited()) { ev.preventDefault(); ev.returnValue = ""; }
    });
    for (const [id, field] of [["sel-x", "x"], ["sel-y", "y"], ["sel-w", "w"], ["sel-h", "h"]])
      $(id).addEventListener("change", () => setNumber(field, Number($(id).value)));
    for (const [id, field] of [["win-width", "width"], ["win-height", "height"]])
      $(id).addEventListener("change", () => {
        const v = Number($(id).value);
        if (!(v > 0) || S.file.read_only) return;
        remember();
        win()[field] = v;
        render();
      });
    $("module-filter").addEventListener("input", filterModules);
  }

  // The panel file changed (a save, or an edit elsewhere): read it again
  // unless there are edits not saved.
  function fileChanged() {
    if (S.file && !edited()) load(true);
  }

  // `viewOnly`: why this client may not edit (it only views), or "".
  function setup(readOnly, viewOnly) {
    if (viewOnly) {
      $("edit").disabled = true;
      $("edit").title = viewOnly;
    } else if (readOnly) {
      $("edit").disabled = true;
      $("edit").title = "the server was started with --read-only";
    }
  }

  wire();
  return {setup, fileChanged, state: S};
})();
