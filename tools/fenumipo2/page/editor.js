// The editor page: every action goes to the server, which hands it to the filter as the host
// would; the page shows what the filter answers and paints the frame it draws.
import { getBitmap, getJSON, keepAlive, post } from './api.js';
import { buildControls, showControls } from './controls.js';
import { ask } from './dialogs.js';
import { installFollowing } from './track.js';
import { FrameView } from './view.js';

// Timings and progress for people curious about speed and for the browser tests.
const stats = { ready: false, pending: 0, state: null, paintedVersion: 0, sourceFrame: -1, strokeToPaint: [], frameToPaint: [], serverTimings: [], errors: [] };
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
  messages.push(message);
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

const view = new FrameView(setup, sendMessage);
view.currentHoverKey = () => `${state.track[6]} ${view.zoom} ${state.check[0]} ${state.check[1]}`;
buildControls(setup, sendControl, pressButton);
installFollowing($('following'), { act, showFrame, size: [setup.width, setup.height] });

async function show(s) {
  state = s;
  stats.state = s;
  $('title').textContent = s.title;
  showControls(s);
  view.showCursor(s.cursor_id, s.check[0] !== 0 || s.check[1] !== 0);
  $('frame-slider').value = s.frame;
  if (document.activeElement !== $('frame-number')) $('frame-number').value = s.frame;
  const unsaved = [];
  if (s.unsaved.corrections) unsaved.push(`corrections (${s.step_count} steps)`);
  if (s.unsaved.colour_table) unsaved.push('colour table');
  $('unsaved').hidden = unsaved.length === 0;
  $('unsaved').textContent = unsaved.length ? `unsaved: ${unsaved.join(', ')}` : '';
  await Promise.all([showView(s), showSource()]);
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
$('frame-back').addEventListener('click', () => showFrame(state.frame - 1));
$('frame-next').addEventListener('click', () => showFrame(state.frame + 1));
$('zoom-in').addEventListener('click', () => view.stepZoom(1));
$('zoom-out').addEventListener('click', () => view.stepZoom(-1));
$('source-layout').addEventListener('change', () => {
  view.setSourceLayout($('source-layout').value);
  act(() => showSource());
});

// Keys on the page go to the filter as the host's main window passes them (the virtual-key
// code: 'A' to 'Z' and '0' to '9'); the arrows, Home and End change the frame.
addEventListener('keydown', (event) => {
  const target = event.target;
  const typing = target.closest?.('select, textarea, dialog') ||
    (target.matches?.('input') && !['checkbox', 'button', 'range'].includes(target.type));
  if (typing || event.ctrlKey || event.altKey || event.metaKey) return;
  // A slider takes its own arrows.
  if (target.matches?.('input[type=range]') && event.key.startsWith('Arrow')) return;
  const step = event.shiftKey ? 10 : 1;
  const frameKeys = { ArrowLeft: state.frame - step, ArrowRight: state.frame + step, Home: first, End: last };
  if (event.key in frameKeys) {
    event.preventDefault();
    showFrame(frameKeys[event.key]);
  } else if (/^[a-z0-9]$/i.test(event.key)) {
    event.preventDefault();
    sendMessage({ kind: 'key', key: event.key.toUpperCase().charCodeAt(0) });
  }
});

addEventListener('beforeunload', (event) => {
  if (!state.unsaved.corrections && !state.unsaved.colour_table) return;
  event.preventDefault();
  event.returnValue = $('unsaved').textContent;
});

keepAlive();
act(() => state);
