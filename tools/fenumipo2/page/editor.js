// The editor page: every action goes to the server, which hands it to the filter as the host
// would; the page shows what the filter answers and paints the frame it draws.
import { getBitmap, getJSON, keepAlive, post } from './api.js';
import { buildControls, showControls } from './controls.js';
import { ask } from './dialogs.js';
import { installFollowing } from './track.js';
import { FrameView } from './view.js';

// Timings and progress for people curious about speed and for the browser tests; sent: the
// last mouse messages given to the filter, with the zoom each went with (sentTotal of them).
const stats = { ready: false, pending: 0, state: null, paintedVersion: 0, sourceFrame: -1, marked: null, sent: [], sentTotal: 0, strokeToPaint: [], frameToPaint: [], serverTimings: [], errors: [] };
window.editorStats = stats;

const setup = await getJSON('api/setup');
let state = setup.state;
const first = setup.first_frame;
const last = setup.first_frame + setup.frame_count - 1;
const $ = (id) => document.getElementById(id);

// One action at a time, in order; the filter's questions are answered before the next one.
let chain = Promise.resolve();
function act(action) {
  stats.pending += 1;
  chain = chain.then(action).then(settle).catch((error) => {
    stats.errors.push(String(error));
    // A request that reached no server: the server has stopped.
    if (error instanceof TypeError) return showStopped(null);
    $('unsaved').hidden = false;
    $('unsaved').textContent = String(error);
  }).finally(() => { stats.pending -= 1; });
  return chain;
}

async function settle(reply) {
  let s = reply;
  while (s) {
    await show(s);
    if (!s.question) break;
    const { answer, path } = await ask(s.question);
    s = await post('api/answer', { question: s.question.id, answer, path });
  }
}

// Mouse and key messages wait in a queue while the previous ones are with the filter, and go
// together: the filter sees every one of them, in order, and the frame is drawn once.
let messages = [];
let messagesQueued = false;
function sendMessage(message) {
  if (stopped) return;
  messages.push(message);
  if (message.kind !== 'key') {
    stats.sent.push({ ...message, zoom: view.zoom });
    stats.sentTotal += 1;
    if (stats.sent.length > 20000) stats.sent.splice(0, 10000);
  }
  if (message.kind === 'up') messages.strokeUpAt = performance.now();
  if (messagesQueued) return;
  messagesQueued = true;
  act(async () => {
    messagesQueued = false;
    const batch = messages;
    messages = [];
    const reply = await post('api/messages', { zoom: view.zoom, messages: batch });
    reply.strokeUpAt = batch.strokeUpAt;
    return reply;
  });
}

let wantedFrame = null;
function showFrame(frame) {
  const n = Math.max(first, Math.min(last, Math.round(frame)));
  if (!Number.isFinite(n)) return;
  const queued = wantedFrame !== null;
  wantedFrame = { frame: n, askedAt: performance.now() };
  if (queued) return;
  act(async () => {
    const wanted = wantedFrame;
    wantedFrame = null;
    const reply = await post('api/frame', { frame: wanted.frame });
    reply.frameAskedAt = wanted.askedAt;
    return reply;
  });
}

let controls = null;
function sendControl(group, index, value) {
  const queued = controls !== null;
  controls ??= { track: {}, check: {} };
  controls[group][index] = value;
  if (queued) return;
  act(async () => {
    const body = controls;
    controls = null;
    return post('api/controls', body);
  });
}

function pressButton(id) { act(() => post('api/button', { id })); }
function undoStroke() { act(() => post('api/undo')); }
function redoStroke() { act(() => post('api/redo')); }

const tool = () => ({ pen: state.track[6], painting: state.check[0] !== 0 || state.check[1] !== 0, colours: state.check[1] !== 0 });
const view = new FrameView(setup, sendMessage, tool);
window.editorView = view;
view.currentHoverKey = () => `${state.track[6]} ${view.zoom} ${state.check[0]} ${state.check[1]}`;
buildControls(setup, sendControl, pressButton);
// The AviUtl2 filter draws what the painting core records; following needs the 1.x filter's lines.
const throughAviUtl2 = setup.filter === 'aviutl2';
$('filter-name').textContent = throughAviUtl2 ? 'AviUtl2' : 'AviUtl 1.x';
$('filter-name').title = throughAviUtl2
  ? 'painting through the painting core; the AviUtl2 filter draws (frames over 2048, 線下まで塗る, 線の検出)'
  : 'painting through the AviUtl 1.x filter';
installFollowing($('following'), {
  act, showFrame, size: [setup.width, setup.height],
  unavailable: throughAviUtl2
    ? '追跡はAviUtl 1.x用フィルタの線で行うため、ここでは使えません。 Following finds the lines as the AviUtl 1.x filter does: not available while the AviUtl2 filter draws (use fenumipo2 track, or edit a copy of at most 2048x2048).'
    : null,
});

// A first hint until the first stroke; a click that paints nothing because no painting mode
// is on offers to switch correction mode on.
view.onStrokeStart = () => {
  if (tool().painting) {
    $('hint').hidden = true;
    $('mode-offer').hidden = true;
  } else {
    $('mode-offer').hidden = false;
  }
};
$('mode-on').addEventListener('click', () => {
  $('mode-offer').hidden = true;
  sendControl('check', 0, 1);
  view.viewport.focus({ preventScroll: true });
});
$('mode-offer-close').addEventListener('click', () => { $('mode-offer').hidden = true; });
$('mode-corrections').addEventListener('change', () => sendControl('check', 0, $('mode-corrections').checked ? 1 : 0));
$('lasts-number').addEventListener('change', () => {
  const frames = Math.round(Number($('lasts-number').value));
  if (Number.isFinite(frames)) sendControl('track', 7, Math.max(1, Math.min(1000, frames)) - 1);
});
$('undo').addEventListener('click', undoStroke);
$('redo').addEventListener('click', redoStroke);

// The tool bar: the tool the next stroke paints with and how long what it paints lasts.
function showTool(s) {
  const pen = s.track[6];
  let name;
  if (s.check[1]) name = '線下の色を記録 colours under the pen (Ctrl: 消す clear)';
  else if (!s.check[0]) name = 'なし none (correction mode off)';
  else if (pen === 1) name = '塗り潰し点 fill point (Ctrl: 消す erase)';
  else name = `線 line ${pen} (Ctrl: 消す erase)`;
  $('tool-name').textContent = name;
  $('mode-corrections').checked = s.check[0] !== 0;
  const frames = s.track[7] + 1;
  if (document.activeElement !== $('lasts-number')) $('lasts-number').value = frames;
  $('lasts-unit').textContent = frames === 1 ? 'frame (このフレームだけ this frame only)' : 'frames';
  $('undo').disabled = s.step_count === 0;
  $('redo').disabled = s.redo_strokes === 0;
  if (s.step_count > 0) $('hint').hidden = true;
}

// The server stopped (s: its last word, or null when it went without one): nothing more can
// be sent, and the page says where the unsaved work is.
let stopped = false;
function showStopped(s) {
  stopped = true;
  const last = s ?? state;
  const r = last.recovery ?? {};
  let text = '編集サーバーが停止しました。 The editor\'s server has stopped. ';
  if (r.path) {
    text += `復元用コピー recovery copy: ${r.path} (${r.steps} steps / ${r.steps}手順)`;
    if (r.colour_table) text += `, ${r.colour_table}`;
    text += '. 次の fenumipo2 edit で読み込めます。 The next fenumipo2 edit of this input offers it.';
  } else if (last.unsaved?.corrections || last.unsaved?.colour_table) {
    text += '未保存の変更は復元用コピーに残っていません。 The unsaved changes have no recovery copy.';
  } else {
    text += '未保存の変更はありません。 Nothing was unsaved.';
  }
  $('server-stopped').textContent = text;
  $('server-stopped').hidden = false;
  $('unsaved').hidden = true;
}

// What other tabs do and the server's end arrive here as soon as they happen.
async function listenForNews() {
  for (;;) {
    let s;
    try {
      s = await getJSON(`api/events?seen=${state.sequence}`);
    } catch {
      return showStopped(null);
    }
    if (s.stopped) return showStopped(s);
    if (s.sequence > state.sequence && stats.pending === 0 && s.question === null) act(() => s);
    else await new Promise((r) => setTimeout(r, 200));
  }
}

if (setup.found_recovery) {
  const f = setup.found_recovery;
  $('recovery-text').textContent = `前回の編集の復元用コピーがあります There is a recovery copy of an earlier session: ${f.path || f.colour_table} (${f.steps} steps / ${f.steps}手順). `;
  $('recovery-offer').hidden = false;
  const close = (load) => {
    $('recovery-offer').hidden = true;
    act(() => post('api/recovery', { load }));
  };
  $('recovery-load').addEventListener('click', () => close(true));
  $('recovery-keep').addEventListener('click', () => close(false));
}

async function show(s) {
  state = s;
  stats.state = s;
  $('title').textContent = s.title;
  $('stroke-refused').hidden = !s.notice;
  $('stroke-refused').textContent = s.notice ?? '';
  showControls(s);
  showTool(s);
  view.showCursor(s.cursor_id, s.check[0] !== 0 || s.check[1] !== 0);
  $('frame-slider').value = s.frame;
  if (document.activeElement !== $('frame-number')) $('frame-number').value = s.frame;
  const unsaved = [];
  if (s.unsaved.corrections) unsaved.push(`修正 ${s.step_count} steps`);
  if (s.unsaved.colour_table) unsaved.push('色抜き colour table');
  $('unsaved').hidden = unsaved.length === 0 || stopped;
  $('unsaved').textContent = unsaved.length ? `未保存 unsaved: ${unsaved.join(', ')}` : '';
  $('unsaved').title = $('unsaved').textContent;
  await Promise.all([showView(s), showSource(), showMarks(s)]);
  const now = performance.now();
  if (s.strokeUpAt !== undefined) stats.strokeToPaint.push(now - s.strokeUpAt);
  if (s.frameAskedAt !== undefined) stats.frameToPaint.push(now - s.frameAskedAt);
  stats.ready = true;
}

async function showView(s) {
  if (s.view_version === stats.paintedVersion) return;
  // Only what changed since the painted version comes, with where it goes.
  const { bitmap, headers } = await getBitmap(`api/view.png?have=${stats.paintedVersion}`);
  const [x, y, w, h] = headers.get('X-View-Area').split(',').map(Number);
  if (bitmap) view.paint(bitmap, x, y);
  stats.paintedVersion = Number(headers.get('X-View-Version'));
  const timing = Object.fromEntries((headers.get('Server-Timing') ?? '').split(',').map((part) => {
    const [name, duration] = part.trim().split(';dur=');
    return [name, Number(duration)];
  }));
  stats.serverTimings.push({ ...timing, area: w * h });
}

// The marks of the corrections active at this frame, fetched when the records or the frame
// changed.
async function showMarks(s) {
  if (!$('show-marks').checked) return;
  const key = `${s.corrections_version} ${s.frame}`;
  if (stats.marked === key) return;
  view.paintMarks((await getJSON('api/corrections')).csv, s.frame);
  stats.marked = key;
}

async function showSource() {
  if ($('source-layout').value === 'hidden' || stats.sourceFrame === state.frame) return;
  const frame = state.frame;
  const { bitmap } = await getBitmap(`api/source.png?frame=${frame}`);
  view.paintSource(bitmap);
  stats.sourceFrame = frame;
}

// The header's controls.
$('frame-slider').min = $('frame-number').min = first;
$('frame-slider').max = $('frame-number').max = last;
$('frame-range').textContent = `${first}–${last}`;
$('frame-slider').addEventListener('input', () => showFrame(Number($('frame-slider').value)));
$('frame-number').addEventListener('change', () => showFrame(Number($('frame-number').value)));
// Enter and Escape leave the field, so that the next keys go to the picture again.
$('frame-number').addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' && event.key !== 'Escape') return;
  event.preventDefault();
  event.stopPropagation();
  if (event.key === 'Escape') $('frame-number').value = state.frame;
  else showFrame(Number($('frame-number').value));
  view.viewport.focus({ preventScroll: true });
});
$('frame-back').addEventListener('click', () => showFrame(state.frame - 1));
$('frame-next').addEventListener('click', () => showFrame(state.frame + 1));
$('zoom-in').addEventListener('click', () => view.stepZoom(1));
$('zoom-out').addEventListener('click', () => view.stepZoom(-1));
$('zoom-text').addEventListener('click', () => view.setZoom(1));
$('source-layout').addEventListener('change', () => {
  const layout = $('source-layout').value;
  view.setSourceLayout(layout);
  $('opacity-label').hidden = layout !== 'over';
  view.setOpacity(layout === 'over' ? Number($('view-opacity').value) / 100 : 1);
  act(() => showSource());
});
$('view-opacity').addEventListener('input', () => view.setOpacity(Number($('view-opacity').value) / 100));
$('show-marks').addEventListener('change', () => {
  view.marks.hidden = !$('show-marks').checked;
  stats.marked = null;
  act(() => showMarks(state));
});

// Keys on the page go to the filter as the host's main window passes them (the virtual-key
// code: 'A' to 'Z' and '0' to '9'), but for those of a painting program: U and Ctrl+Z undo a
// stroke, Ctrl+Shift+Z and Ctrl+Y redo it, − + 0 zoom, Space pans; the arrows, Home and End
// change the frame.
function typingInto(target) {
  return target.closest?.('select, textarea, dialog') ||
    (target.matches?.('input') && !['checkbox', 'button', 'range'].includes(target.type));
}

addEventListener('keydown', (event) => {
  const target = event.target;
  if (typingInto(target) || event.altKey || event.metaKey) return;
  const key = event.key.toLowerCase();
  if (event.ctrlKey) {
    if (key === 'z' && !event.shiftKey) undoStroke();
    else if ((key === 'z' && event.shiftKey) || key === 'y') redoStroke();
    else if (key === '0') view.setZoom(1);
    else return;
    event.preventDefault();
    return;
  }
  // Space pans, but still presses a focused button or box.
  if (event.key === ' ' && !target.matches?.('button, input, select, summary')) {
    event.preventDefault();
    view.setSpaceHeld(true);
    return;
  }
  // A slider takes its own arrows.
  if (target.matches?.('input[type=range]') && event.key.startsWith('Arrow')) return;
  const step = event.shiftKey ? 10 : 1;
  const frameKeys = { ArrowLeft: state.frame - step, ArrowRight: state.frame + step, Home: first, End: last };
  const zoomKeys = { '-': -1, '_': -1, '+': 1, '=': 1 };
  if (event.key in frameKeys) {
    event.preventDefault();
    showFrame(frameKeys[event.key]);
  } else if (event.key in zoomKeys) {
    event.preventDefault();
    view.stepZoom(zoomKeys[event.key]);
  } else if (event.key === '0') {
    event.preventDefault();
    view.fit();
  } else if (key === 'u') {
    event.preventDefault();
    undoStroke();
  } else if (/^[a-z0-9]$/i.test(event.key)) {
    event.preventDefault();
    sendMessage({ kind: 'key', key: event.key.toUpperCase().charCodeAt(0) });
  }
});
addEventListener('keyup', (event) => { if (event.key === ' ') view.setSpaceHeld(false); });
addEventListener('blur', () => view.setSpaceHeld(false));

addEventListener('beforeunload', (event) => {
  if (!state.unsaved.corrections && !state.unsaved.colour_table) return;
  event.preventDefault();
  event.returnValue = $('unsaved').textContent;
});

keepAlive();
act(() => state);
listenForNews();
