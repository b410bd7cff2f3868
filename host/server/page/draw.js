// Draws a panel's gauges in the browser from the host's element states
// (the display stream, /api/display/events). Every placement, turn, text
// size and anchor comes from the host; this only sets transforms and
// draws pictures and text. Shared by the display view and the page.
"use strict";

// The message version this drawing reads; another one reloads the display.
const GH_PROTOCOL = 1;

class GaugeDrawing {
  constructor() {
    this.scene = null;
    this.elements = [];      // per gauge: its elements' states, in drawing order
    this.frame = 0;          // the last host frame whose states arrived
    this.pictures = new Map(); // url -> ImageBitmap, or null while loading / missing
    this.pending = 0;        // pictures and fonts still loading
    this.fonts = [];         // per scene font: its CSS family name, once loaded
    this.dirty = new Set();  // gauges whose states changed since the last paint
    this.onchange = () => {};
    this.layer = document.createElement("canvas");  // a window's or failed element's pixels
  }

  // A scene message: the panel's layout, windows, gauges and fonts. False
  // when it is of another protocol.
  setScene(scene) {
    if (!scene || scene.protocol !== GH_PROTOCOL) return false;
    const generationChanged = !this.scene || this.scene.generation !== scene.generation;
    this.scene = scene;
    this.elements = scene.gauges.map((g) => new Array(g.elements).fill(0));
    if (generationChanged) this.pictures.clear();
    this.fonts = scene.fonts.map((f, i) => this.loadFont(f, i));
    for (const w of scene.windows) if (w.background) this.picture(w.background);
    for (const g of scene.gauges) if (g.stopped) this.picture(`/api/gauge/${g.index}.png?stopped=${scene.serial}`);
    this.allDirty();
    return true;
  }

  // A states message: {f: frame, e: {"gauge.element": state}}.
  setStates(states) {
    if (!this.scene) return;
    this.frame = states.f;
    for (const [key, value] of Object.entries(states.e)) {
      const dot = key.indexOf(".");
      const g = Number(key.slice(0, dot)), i = Number(key.slice(dot + 1));
      if (!this.elements[g] || i >= this.elements[g].length) continue;
      this.elements[g][i] = value;
      this.dirty.add(g);
      if (value && value.p) this.picture(this.scene.gauges[g].pictures + value.p.replace(".", "/") + ".png");
      if (value && value.q) this.picture(this.scene.gauges[g].pictures + value.q.replace(".", "/") + ".png");
      if (value && value.o) this.picture(this.scene.gauges[g].pictures + value.o.replace(".", "/") + ".png");
    }
  }

  allDirty() { if (this.scene) for (const g of this.scene.gauges) this.dirty.add(g.index); }

  loadFont(f, i) {
    const family = `gh-font-${this.scene.generation}-${i}`;
    const face = new FontFace(family, `url(${f.url})`, {weight: String(f.weight)});
    ++this.pending;
    face.load().then(() => { document.fonts.add(face); })
      .catch(() => {})
      .finally(() => { --this.pending; this.allDirty(); this.onchange(); });
    return family;
  }

  // The picture at `url`, loaded once (null until it is).
  picture(url) {
    if (this.pictures.has(url)) return this.pictures.get(url);
    this.pictures.set(url, null);
    ++this.pending;
    fetch(url).then((r) => r.ok ? r.blob() : null)
      .then((b) => b ? createImageBitmap(b, {colorSpaceConversion: "none", premultiplyAlpha: "premultiply"}) : null)
      .then((bitmap) => { if (this.pictures.has(url)) this.pictures.set(url, bitmap); })
      .catch(() => {})
      .finally(() => { --this.pending; this.allDirty(); this.onchange(); });
    return null;
  }

  pictureOf(g, key) {
    return key ? this.pictures.get(this.scene.gauges[g].pictures + key.replace(".", "/") + ".png") || null : null;
  }

  // The map from gauge g's background pixels to the device pixels of a
  // context whose design-unit transform is `view` ([a, b, c, d, e, f]).
  gaugeMatrix(g, view) {
    const s = this.scene.gauges[g];
    const kx = s.width / s.size[0], ky = s.height / s.size[1];
    return new DOMMatrix([view[0] * kx, view[1] * kx, view[2] * ky, view[3] * ky,
                          view[0] * s.x + view[2] * s.y + view[4], view[1] * s.x + view[3] * s.y + view[5]]);
  }

  // Gauge g's rectangle in device pixels under `view` (which only scales
  // and moves): [x0, y0, x1, y1].
  deviceRect(g, view) {
    const s = this.scene.gauges[g];
    return [view[0] * s.x + view[4], view[3] * s.y + view[5],
            view[0] * (s.x + s.width) + view[4], view[3] * (s.y + s.height) + view[5]];
  }

  // Paints the gauges in `shown` (indices; all when omitted) that changed
  // since the last paint, on `ctx`, whose pixels hold nothing else (the
  // board lies on another canvas below). A changed gauge's rectangle is
  // cleared and every gauge over it drawn again within it, in order.
  paint(ctx, view, shown) {
    if (!this.scene) return;
    const list = shown || this.scene.gauges.map((g) => g.index);
    const dirty = list.filter((g) => this.dirty.has(g));
    this.dirty.clear();  // gauges not shown need no paint
    for (const d of dirty) {
      const r = this.deviceRect(d, view);
      const x0 = Math.floor(r[0]), y0 = Math.floor(r[1]), x1 = Math.ceil(r[2]), y1 = Math.ceil(r[3]);
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(x0, y0, x1 - x0, y1 - y0);
      ctx.clip();
      ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
      for (const g of list) {
        const q = this.deviceRect(g, view);
        if (q[2] <= x0 || q[0] >= x1 || q[3] <= y0 || q[1] >= y1) continue;
        this.paintGauge(ctx, g, view);
      }
      ctx.restore();
    }
  }

  // Gauge g, clipped to its rectangle, every element in order.
  paintGauge(ctx, g, view) {
    const s = this.scene.gauges[g];
    const m = this.gaugeMatrix(g, view);
    ctx.save();
    ctx.setTransform(view[0], view[1], view[2], view[3], view[4], view[5]);
    ctx.beginPath();
    ctx.rect(s.x, s.y, s.width, s.height);
    ctx.clip();
    if (s.stopped) {
      const shot = this.pictures.get(`/api/gauge/${g}.png?stopped=${this.scene.serial}`);
      if (shot) ctx.drawImage(shot, s.x, s.y, s.width, s.height);
      ctx.restore();
      return;
    }
    const scale = Math.hypot(m.a, m.b);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = scale < 0.99 ? "medium" : "low";
    for (const e of this.elements[g]) {
      if (!e) continue;
      if (e.f) this.paintFailed(ctx, g, e, m);
      else this.paintElement(ctx, g, e, m);
    }
    ctx.restore();
  }

  paintElement(ctx, g, e, m) {
    if (e.k === "i") {
      const bitmap = this.pictureOf(g, e.p);
      if (!bitmap) return;
      ctx.setTransform(m.multiply(new DOMMatrix(e.m)));
      ctx.drawImage(bitmap, 0, 0);
    } else if (e.k === "w") {
      this.paintWindow(ctx, g, e, m);
    } else if (e.k === "t") {
      this.paintText(ctx, e, m);
    }
  }

  // A failed element: drawn on its own layer, tinted red where it drew.
  paintFailed(ctx, g, e, m) {
    const layer = this.layerFor(ctx);
    const lc = layer.getContext("2d");
    lc.setTransform(1, 0, 0, 1, 0, 0);
    lc.clearRect(0, 0, layer.width, layer.height);
    lc.imageSmoothingEnabled = true;
    lc.imageSmoothingQuality = ctx.imageSmoothingQuality;
    this.paintElement(lc, g, e, m);
    lc.setTransform(1, 0, 0, 1, 0, 0);
    lc.globalCompositeOperation = "source-atop";
    lc.fillStyle = "rgba(255, 26, 26, 0.45)";
    lc.fillRect(0, 0, layer.width, layer.height);
    lc.globalCompositeOperation = "source-over";
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer, 0, 0);
    ctx.restore();
  }

  layerFor(ctx, width = ctx.canvas.width, height = ctx.canvas.height) {
    const layer = ctx === this.layer.getContext("2d") ? (this.inner ||= document.createElement("canvas")) : this.layer;
    if (layer.width < width || layer.height < height) {
      layer.width = Math.max(layer.width, width);
      layer.height = Math.max(layer.height, height);
    }
    return layer;
  }

  // A strip or texture seen where the window's mask is, the window's
  // ornament over it.
  paintWindow(ctx, g, e, m) {
    const mask = this.pictureOf(g, e.q), content = this.pictureOf(g, e.p);
    if (mask && content) {
      const at = m.multiply(new DOMMatrix([1, 0, 0, 1, e.at[0], e.at[1]]));
      const corners = [[0, 0], [mask.width, 0], [0, mask.height], [mask.width, mask.height]]
        .map(([x, y]) => at.transformPoint(new DOMPoint(x, y)));
      const x0 = Math.floor(Math.min(...corners.map((p) => p.x))) - 1;
      const y0 = Math.floor(Math.min(...corners.map((p) => p.y))) - 1;
      const x1 = Math.ceil(Math.max(...corners.map((p) => p.x))) + 1;
      const y1 = Math.ceil(Math.max(...corners.map((p) => p.y))) + 1;
      const layer = this.layerFor(ctx, x1 - x0, y1 - y0);
      const lc = layer.getContext("2d");
      lc.setTransform(1, 0, 0, 1, 0, 0);
      lc.clearRect(0, 0, x1 - x0, y1 - y0);
      lc.imageSmoothingEnabled = true;
      lc.imageSmoothingQuality = ctx.imageSmoothingQuality;
      lc.setTransform(new DOMMatrix([1, 0, 0, 1, -x0, -y0]).multiply(at));
      lc.drawImage(mask, 0, 0);
      lc.globalCompositeOperation = "source-in";
      lc.setTransform(new DOMMatrix([1, 0, 0, 1, -x0, -y0]).multiply(m).multiply(new DOMMatrix(e.m)));
      lc.drawImage(content, 0, 0);
      lc.globalCompositeOperation = "source-over";
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(layer, 0, 0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
      ctx.restore();
    }
    const ornament = this.pictureOf(g, e.o);
    if (ornament) {
      ctx.setTransform(m.multiply(new DOMMatrix([1, 0, 0, 1, e.at[0], e.at[1]])));
      ctx.drawImage(ornament, 0, 0);
    }
  }

  // A text box: filled with its background, the text at the host's size
  // and anchor, clipped to the box.
  paintText(ctx, e, m) {
    const [x, y, w, h] = e.b;
    ctx.save();
    ctx.setTransform(m);
    ctx.fillStyle = e.bg;
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.fill();
    ctx.clip();
    const family = this.fonts[e.font] || "monospace";
    const weight = this.scene.fonts[e.font] ? this.scene.fonts[e.font].weight : 400;
    ctx.font = `${weight} ${e.px}px "${family}"`;
    ctx.fillStyle = e.fg;
    ctx.textAlign = e.a === "c" ? "center" : e.a === "r" ? "right" : "left";
    ctx.textBaseline = "alphabetic";
    ctx.fillText(e.s, e.at[0], e.at[1]);
    ctx.restore();
  }
}

// Follows the display stream: the scene and the states as they come,
// reconnecting by itself. `handlers`: scene(scene), states(), badProtocol().
function followDisplayStream(drawing, handlers) {
  let source = null, retry = null;
  const open = () => {
    source = new EventSource("/api/display/events");
    source.addEventListener("scene", (ev) => {
      const scene = JSON.parse(ev.data);
      if (!drawing.setScene(scene)) { source.close(); handlers.badProtocol(scene); return; }
      handlers.scene(scene);
    });
    source.addEventListener("states", (ev) => {
      drawing.setStates(JSON.parse(ev.data));
      handlers.states();
    });
    source.onopen = () => handlers.link && handlers.link(true);
    source.onerror = () => {
      handlers.link && handlers.link(false);
      // The browser retries a dropped stream itself; one it gave up on
      // (a refusal) is opened again here.
      if (source.readyState === EventSource.CLOSED && !retry)
        retry = setTimeout(() => { retry = null; open(); }, 2000);
    };
  };
  open();
  return () => source && source.close();
}
