// The picture area: the frame through the filter (and the input beside or under it), zoom and
// pan, and the pointer turned into the main-window mouse messages the filter receives.

const ZOOMS = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8];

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

export class FrameView {
  // setup: the server's description; send(message): one mouse message for the filter.
  constructor(setup, send) {
    this.width = setup.width;
    this.height = setup.height;
    this.send = send;
    this.zoom = 1;
    this.view = document.getElementById('view');
    this.source = document.getElementById('source');
    this.viewport = document.getElementById('viewport');
    for (const canvas of [this.view, this.source]) {
      canvas.width = this.width;
      canvas.height = this.height;
    }
    this.cursors = new Map(setup.cursors.map((c) => [c.id, cssCursor(c)]));
    this.hoverKey = null;
    this.lastDrag = null;
    this.listen();
    this.setZoom(this.fittingZoom());
  }

  fittingZoom() {
    const room = this.viewport.clientWidth - 24;
    return [...ZOOMS].reverse().find((z) => z <= 1 && this.width * z <= room) ?? ZOOMS[0];
  }

  setZoom(zoom) {
    this.zoom = zoom;
    for (const canvas of [this.view, this.source]) {
      canvas.style.width = `${this.width * zoom}px`;
      canvas.style.height = `${this.height * zoom}px`;
    }
    document.getElementById('zoom-text').textContent = `${Math.round(zoom * 100)}%`;
    this.hoverKey = null;
  }

  stepZoom(direction) {
    const at = ZOOMS.findIndex((z) => z >= this.zoom);
    const next = ZOOMS[Math.max(0, Math.min(ZOOMS.length - 1, (at < 0 ? ZOOMS.length - 1 : at) + direction))];
    this.setZoom(next);
  }

  setSourceLayout(layout) {
    this.source.hidden = layout === 'hidden';
    document.getElementById('pictures').className = layout === 'under' ? 'under' : 'beside';
  }

  paint(bitmap, x = 0, y = 0) { this.view.getContext('2d').drawImage(bitmap, x, y); }
  paintSource(bitmap) { this.source.getContext('2d').drawImage(bitmap, 0, 0); }

  // The pen cursor the filter chose, while one of its painting modes is on.
  showCursor(cursorId, painting) {
    this.view.style.cursor = painting && this.cursors.has(cursorId) ? this.cursors.get(cursorId) : 'crosshair';
  }

  imagePoint(event) {
    const box = this.view.getBoundingClientRect();
    return {
      x: Math.floor((event.clientX - box.left) / this.zoom),
      y: Math.floor((event.clientY - box.top) / this.zoom),
    };
  }

  message(kind, event, left) {
    const { x, y } = this.imagePoint(event);
    return { kind, x, y, left, ctrl: event.ctrlKey, shift: event.shiftKey };
  }

  // hoverKey: what decides the filter's cursor (pen, zoom, painting modes); a move without a
  // button goes to the filter when it changed, so the cursor follows.
  listen() {
    const v = this.view;
    v.addEventListener('pointerdown', (event) => {
      if (event.button === 1) return this.startPan(event);
      if (event.button !== 0) return;
      event.preventDefault();
      v.setPointerCapture(event.pointerId);
      this.viewport.focus({ preventScroll: true });
      const m = this.message('down', event, true);
      this.lastDrag = `${m.x},${m.y},${m.ctrl}`;
      this.send(m);
    });
    v.addEventListener('pointermove', (event) => {
      const left = (event.buttons & 1) !== 0;
      if (left) {
        const m = this.message('move', event, true);
        // The host sends no move while the pointer stays on one image pixel.
        const key = `${m.x},${m.y},${m.ctrl}`;
        if (key === this.lastDrag) return;
        this.lastDrag = key;
        this.send(m);
      } else if (this.hoverKey !== this.currentHoverKey?.()) {
        this.hoverKey = this.currentHoverKey?.();
        this.send(this.message('move', event, false));
      }
    });
    v.addEventListener('pointerup', (event) => {
      if (event.button !== 0) return;
      this.lastDrag = null;
      this.send(this.message('up', event, false));
    });
    v.addEventListener('pointerenter', () => { this.hoverKey = null; });
    this.viewport.addEventListener('wheel', (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      this.stepZoom(event.deltaY < 0 ? 1 : -1);
    }, { passive: false });
  }

  startPan(event) {
    event.preventDefault();
    const start = { x: event.clientX, y: event.clientY, left: this.viewport.scrollLeft, top: this.viewport.scrollTop };
    const move = (e) => {
      this.viewport.scrollLeft = start.left - (e.clientX - start.x);
      this.viewport.scrollTop = start.top - (e.clientY - start.y);
    };
    const stop = () => {
      removeEventListener('pointermove', move);
      removeEventListener('pointerup', stop);
    };
    addEventListener('pointermove', move);
    addEventListener('pointerup', stop);
  }
}
