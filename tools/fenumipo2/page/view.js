// The picture area: the frame through the filter (and the input beside, under or below it),
// the marks of the corrections over it, zoom and pan, and the pointer turned into the
// main-window mouse messages the filter receives.

const ZOOMS = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8];

// The pixels a dab of each pen size covers, as (dx, dy) from the dab; pen 2 grows to the
// right and downwards.
const FOOTPRINTS = [null, [[0, 0]], [[0, 0], [1, 0], [0, 1], [1, 1]]];
for (const [pen, reach, most] of [[3, 1, 2], [4, 2, 3], [5, 3, 4]]) {
  const cells = [];
  for (let dy = -reach; dy <= reach; ++dy)
    for (let dx = -reach; dx <= reach; ++dx) if (Math.abs(dx) + Math.abs(dy) <= most) cells.push([dx, dy]);
  FOOTPRINTS[pen] = cells;
}
export { FOOTPRINTS };

// The farthest two dabs of a joined stroke lie apart (in either direction) so that their
// footprints still overlap side by side and no gap opens between them.
const JOIN_STEP = [1, 1, 1, 1, 2, 3];

// The points from (x0, y0), not included, to (x1, y1), included, at most step apart.
export function joinedPoints(x0, y0, x1, y1, step) {
  const dx = x1 - x0, dy = y1 - y0;
  const n = Math.max(1, Math.ceil(Math.max(Math.abs(dx), Math.abs(dy)) / step));
  const points = [];
  for (let i = 1; i <= n; ++i) points.push([Math.round(x0 + (dx * i) / n), Math.round(y0 + (dy * i) / n)]);
  return points;
}

// A pen cursor of the filter (rows of 'W' white, 'B' black, '.' transparent) as a CSS cursor.
function cssCursor(cursor) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 32;
  const ctx = canvas.getContext('2d');
  cursor.rows.forEach((row, y) => {
    [...row].forEach((p, x) => {
      if (p === '.') return;
      ctx.fillStyle = p === 'W' ? '#fff' : '#000';
      ctx.fillRect(x, y, 1, 1);
    });
  });
  return `url(${canvas.toDataURL()}) ${cursor.hotspot[0]} ${cursor.hotspot[1]}, crosshair`;
}

// The pen's footprint as a cursor at the display's zoom: white where the dab will cover, a
// black outline around it. Returns { css, size }.
function scaledPenCursor(pen, zoom) {
  const cells = FOOTPRINTS[pen];
  const minX = Math.min(...cells.map((c) => c[0])), minY = Math.min(...cells.map((c) => c[1]));
  const spanX = Math.max(...cells.map((c) => c[0])) - minX + 1, spanY = Math.max(...cells.map((c) => c[1])) - minY + 1;
  const block = Math.max(1, zoom);
  const w = Math.min(126, Math.ceil(spanX * block)) + 2, h = Math.min(126, Math.ceil(spanY * block)) + 2;
  const white = new Uint8Array(w * h);
  for (const [dx, dy] of cells) {
    const left = 1 + Math.floor((dx - minX) * block), top = 1 + Math.floor((dy - minY) * block);
    const right = 1 + Math.floor((dx - minX + 1) * block), bottom = 1 + Math.floor((dy - minY + 1) * block);
    for (let y = top; y < Math.min(bottom, h - 1); ++y) for (let x = left; x < Math.min(right, w - 1); ++x) white[y * w + x] = 1;
  }
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const at = y * w + x;
      const touches = (x > 0 && white[at - 1]) || (x < w - 1 && white[at + 1]) || (y > 0 && white[at - w]) || (y < h - 1 && white[at + w]);
      if (!white[at] && !touches) continue;
      ctx.fillStyle = white[at] ? '#fff' : '#000';
      ctx.fillRect(x, y, 1, 1);
    }
  }
  const hotX = 1 + Math.floor(-minX * block), hotY = 1 + Math.floor(-minY * block);
  return { css: `url(${canvas.toDataURL()}) ${hotX} ${hotY}, crosshair`, size: [w, h] };
}

export class FrameView {
  // setup: the server's description; send(message): one mouse message for the filter;
  // tool(): { pen, painting, colours } as the filter holds them now.
  constructor(setup, send, tool) {
    this.width = setup.width;
    this.height = setup.height;
    this.send = send;
    this.tool = tool;
    this.zoom = 1;
    this.view = document.getElementById('view');
    this.source = document.getElementById('source');
    this.marks = document.getElementById('marks');
    this.viewport = document.getElementById('viewport');
    for (const canvas of [this.view, this.source, this.marks]) {
      canvas.width = this.width;
      canvas.height = this.height;
    }
    this.cursors = new Map(setup.cursors.map((c) => [c.id, cssCursor(c)]));
    this.hoverKey = null;
    this.lastDrag = null;
    this.spaceHeld = false;
    this.panning = null;
    this.onStrokeStart = () => {};
    this.listen();
    this.setZoom(this.fittingZoom());
  }

  fittingZoom() {
    const room = Math.max(64, this.viewport.clientWidth - 24);
    const roomHigh = Math.max(64, this.viewport.clientHeight - 24);
    return [...ZOOMS].reverse().find((z) => z <= 1 && this.width * z <= room && this.height * z <= roomHigh) ?? ZOOMS[0];
  }

  // keep: the client point that stays over the same image pixel (the pointer for the wheel).
  setZoom(zoom, keep = null) {
    const box = this.view.getBoundingClientRect();
    const port = this.viewport.getBoundingClientRect();
    const at = keep ?? { x: port.left + port.width / 2, y: port.top + port.height / 2 };
    const image = { x: (at.x - box.left) / this.zoom, y: (at.y - box.top) / this.zoom };
    const offset = { x: box.left - port.left + this.viewport.scrollLeft, y: box.top - port.top + this.viewport.scrollTop };
    this.zoom = zoom;
    for (const canvas of [this.view, this.source, this.marks]) {
      canvas.style.width = `${this.width * zoom}px`;
      canvas.style.height = `${this.height * zoom}px`;
    }
    this.viewport.scrollLeft = offset.x + image.x * zoom - (at.x - port.left);
    this.viewport.scrollTop = offset.y + image.y * zoom - (at.y - port.top);
    document.getElementById('zoom-text').textContent = `${Math.round(zoom * 100)}%`;
    this.hoverKey = null;
    this.showCursor(this.cursorId, this.painting);
  }

  stepZoom(direction, keep = null) {
    const at = ZOOMS.findIndex((z) => z >= this.zoom - 1e-9);
    const index = at < 0 ? ZOOMS.length - 1 : ZOOMS[at] > this.zoom + 1e-9 && direction > 0 ? at - 1 : at;
    this.setZoom(ZOOMS[Math.max(0, Math.min(ZOOMS.length - 1, index + direction))], keep);
  }

  fit() { this.setZoom(this.fittingZoom()); }

  setSourceLayout(layout) {
    this.source.hidden = layout === 'hidden';
    document.getElementById('pictures').className = layout === 'hidden' ? 'beside' : layout;
  }

  setOpacity(opacity) { this.view.style.opacity = String(opacity); }

  paint(bitmap, x = 0, y = 0) { this.view.getContext('2d').drawImage(bitmap, x, y); }
  paintSource(bitmap) { this.source.getContext('2d').drawImage(bitmap, 0, 0); }

  // The corrections active at frame, from the filter's records ("frame,duration,pen,x,y"):
  // lines in magenta (erasing ones in cyan), fill points as yellow crosses.
  paintMarks(csv, frame) {
    const ctx = this.marks.getContext('2d');
    // Records are mostly added at the end: then only the new ones are drawn, over the others.
    const grown = this.marked && this.marked.frame === frame && csv.startsWith(this.marked.csv);
    if (grown) return this.drawMarks(ctx, csv.slice(this.marked.csv.length), frame, csv);
    ctx.clearRect(0, 0, this.width, this.height);
    return this.drawMarks(ctx, csv, frame, csv);
  }

  drawMarks(ctx, lines, frame, csv) {
    this.marked = { csv, frame };
    const points = [];
    for (const line of lines.split('\n')) {
      const n = line.split(',').map(Number);
      if (n.length < 5 || !n.every(Number.isFinite)) continue;
      const [start, duration, code, x, y] = n;
      if (frame < start || frame > start + duration) continue;
      const pen = (code > 99 ? code - 100 : code) & 7;
      if (pen === 1) {
        points.push([x, y]);
        continue;
      }
      ctx.fillStyle = code > 99 ? 'rgba(0, 200, 255, 0.8)' : 'rgba(255, 0, 200, 0.8)';
      for (const [dx, dy] of FOOTPRINTS[pen] ?? []) ctx.fillRect(x + dx, y + dy, 1, 1);
    }
    for (const [x, y] of points) {
      ctx.fillStyle = '#000';
      ctx.fillRect(x - 3, y - 1, 7, 3);
      ctx.fillRect(x - 1, y - 3, 3, 7);
      ctx.fillStyle = '#ff0';
      ctx.fillRect(x - 2, y, 5, 1);
      ctx.fillRect(x, y - 2, 1, 5);
    }
  }

  // The pen drawn to scale while one of the filter's painting modes is on (the filter's own
  // cursors cover zooms up to 2.5 only); cursorId: the one the filter set.
  showCursor(cursorId, painting) {
    this.cursorId = cursorId;
    this.painting = painting;
    const pen = this.tool().pen;
    let cursor = 'crosshair';
    if (this.spaceHeld || this.panning) cursor = this.panning ? 'grabbing' : 'grab';
    else if (painting && FOOTPRINTS[pen]) {
      const key = `${pen} ${this.zoom}`;
      if (this.penCursorKey !== key) {
        this.penCursor = scaledPenCursor(pen, this.zoom);
        this.penCursorKey = key;
      }
      cursor = this.penCursor.css;
    }
    this.view.style.cursor = cursor;
    this.viewport.style.cursor = this.spaceHeld || this.panning ? cursor : '';
  }

  // The size of the pen cursor in screen pixels, outline included (for the tests).
  penCursorSize() { return this.penCursor?.size ?? null; }

  imagePoint(event) {
    const box = this.view.getBoundingClientRect();
    return {
      x: Math.floor((event.clientX - box.left) / this.zoom),
      y: Math.floor((event.clientY - box.top) / this.zoom),
    };
  }

  message(kind, point, event, left) {
    return { kind, x: point.x, y: point.y, left, ctrl: event.ctrlKey, shift: event.shiftKey };
  }

  setSpaceHeld(held) {
    if (this.spaceHeld === held) return;
    this.spaceHeld = held;
    this.showCursor(this.cursorId, this.painting);
  }

  // hoverKey: what decides the filter's cursor (pen, zoom, painting modes); a move without a
  // button goes to the filter when it changed, so the cursor follows.
  listen() {
    const v = this.view;
    this.viewport.addEventListener('pointerdown', (event) => {
      // Space and the middle button pan, wherever the pointer is, and never paint.
      if (event.button === 1 || (event.button === 0 && this.spaceHeld)) return this.startPan(event);
      if (event.button !== 0 || event.target !== v) return;
      event.preventDefault();
      v.setPointerCapture(event.pointerId);
      this.viewport.focus({ preventScroll: true });
      const point = this.imagePoint(event);
      this.lastDrag = { ...point, ctrl: event.ctrlKey };
      this.onStrokeStart(point);
      this.send(this.message('down', point, event, true));
    });
    v.addEventListener('pointermove', (event) => {
      if (this.panning) return;
      const left = (event.buttons & 1) !== 0;
      if (left && this.lastDrag) {
        this.dragTo(event);
      } else if (!left && this.hoverKey !== this.currentHoverKey?.()) {
        this.hoverKey = this.currentHoverKey?.();
        this.send(this.message('move', this.imagePoint(event), event, false));
      }
    });
    v.addEventListener('pointerup', (event) => {
      if (event.button !== 0 || !this.lastDrag) return;
      // The stroke reaches the point where the button came up, even when no move said so.
      this.dragTo(event);
      this.lastDrag = null;
      this.send(this.message('up', this.imagePoint(event), event, false));
    });
    v.addEventListener('pointerenter', () => { this.hoverKey = null; });
    // The wheel zooms about the pointer, as painting programs do.
    this.viewport.addEventListener('wheel', (event) => {
      event.preventDefault();
      if (event.deltaY === 0) return;
      this.stepZoom(event.deltaY < 0 ? 1 : -1, { x: event.clientX, y: event.clientY });
    }, { passive: false });
  }

  // A drag with the left button to the event's point.
  dragTo(event) {
    const point = this.imagePoint(event);
    // The host sends no move while the pointer stays on one image pixel.
    if (point.x === this.lastDrag.x && point.y === this.lastDrag.y && event.ctrlKey === this.lastDrag.ctrl) return;
    // Lines and colour recording are joined along the pointer's path; fill points are placed
    // where the pointer was.
    const { pen, colours } = this.tool();
    const path = pen === 1 && !colours ? [[point.x, point.y]]
      : joinedPoints(this.lastDrag.x, this.lastDrag.y, point.x, point.y, JOIN_STEP[pen] ?? 1);
    for (const [x, y] of path) this.send(this.message('move', { x, y }, event, true));
    this.lastDrag = { ...point, ctrl: event.ctrlKey };
  }

  startPan(event) {
    event.preventDefault();
    const start = { x: event.clientX, y: event.clientY, left: this.viewport.scrollLeft, top: this.viewport.scrollTop };
    this.panning = start;
    this.showCursor(this.cursorId, this.painting);
    const move = (e) => {
      this.viewport.scrollLeft = start.left - (e.clientX - start.x);
      this.viewport.scrollTop = start.top - (e.clientY - start.y);
    };
    const stop = () => {
      removeEventListener('pointermove', move);
      removeEventListener('pointerup', stop);
      this.panning = null;
      this.showCursor(this.cursorId, this.painting);
    };
    addEventListener('pointermove', move);
    addEventListener('pointerup', stop);
  }
}
