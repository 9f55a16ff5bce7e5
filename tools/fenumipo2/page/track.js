// Following the fill points active at the current frame through their ranges (fenumipo2
// track's code, run by the server on the frames it holds), with its progress, its undo as one
// step, and a map of where each point went and where it stopped.
import { getJSON, post } from './api.js';

const SVG = 'http://www.w3.org/2000/svg';

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

function svg(tag, attributes = {}) {
  const e = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  return e;
}

// The frame's outline with the point's path: a circle where it started, a cross where it stopped.
function pathMap(point, width, height) {
  const map = svg('svg', { viewBox: `0 0 ${width} ${height}`, width: 96, height: Math.max(24, Math.round(96 * height / width)), class: 'follow-map' });
  map.append(svg('rect', { x: 0, y: 0, width, height, fill: 'none', stroke: '#888', 'stroke-width': width / 96 }));
  const line = point.path.map(([, x, y]) => `${x},${y}`).join(' ');
  if (point.path.length > 1) map.append(svg('polyline', { points: line, fill: 'none', stroke: '#07c', 'stroke-width': width / 64 }));
  const [, sx, sy] = point.path[0];
  const [, ex, ey] = point.path[point.path.length - 1];
  const r = width / 40;
  map.append(svg('circle', { cx: sx, cy: sy, r, fill: '#2a2' }));
  map.append(svg('path', { d: `M${ex - r},${ey - r}L${ex + r},${ey + r}M${ex - r},${ey + r}L${ex + r},${ey - r}`, stroke: '#d22', 'stroke-width': width / 64 }));
  return map;
}

// section: where the panel goes; act(action) runs an action in the page's order and shows the
// state it returns; showFrame(n) goes to frame n; size: the frame's width and height;
// unavailable: why following cannot run in this editor, or null.
export function installFollowing(section, { act, showFrame, size, unavailable = null }) {
  const follow = element('button', { id: 'follow', textContent: '塗潰しポイント追跡', title: 'follow the fill points active at this frame through their ranges' });
  const undo = element('button', { id: 'follow-undo', textContent: '追跡を元に戻す', title: 'put back the corrections from before the last follow', disabled: true });
  const progress = element('span', { id: 'follow-progress', className: 'help' });
  const list = element('ol', { id: 'follow-points', className: 'follow-points' });
  section.append(element('div', { className: 'button' }, follow, undo), progress, list);
  if (unavailable) {
    follow.disabled = true;
    progress.textContent = unavailable;
    return;
  }
  let canUndo = false;

  function showOutcome(outcome, undone) {
    if (!outcome) return;
    if (outcome.error) {
      progress.textContent = outcome.error;
      return;
    }
    if (undone) {
      progress.textContent = 'the corrections from before the follow are back';
      list.replaceChildren();
      canUndo = false;
      return;
    }
    progress.textContent = `${outcome.points.length} fill point${outcome.points.length === 1 ? '' : 's'} of frame ${outcome.frame} followed`;
    canUndo = true;
    list.replaceChildren(...outcome.points.map((p) => {
      const item = element('li', { className: 'follow-point', title: p.report });
      if (p.path.length === 0) {
        item.append(element('span', { textContent: `record ${p.record}: kept as it was (${p.end})` }));
        return item;
      }
      const start = element('button', { textContent: `${p.first_frame}`, title: 'go to its first frame' });
      const stop = element('button', { textContent: `${p.reached}`, title: 'go to the last frame it reached' });
      start.addEventListener('click', () => showFrame(p.first_frame));
      stop.addEventListener('click', () => showFrame(p.reached));
      item.append(pathMap(p, size[0], size[1]),
        element('span', { textContent: `record ${p.record}: frames ` }), start, ' – ', stop,
        element('span', { className: `follow-end ${p.end === 'end of its range' ? '' : 'stopped'}`, textContent: ` ${p.end}` }));
      return item;
    }));
  }

  async function run(path, undone) {
    follow.disabled = true;
    undo.disabled = true;
    const timer = setInterval(async () => {
      const p = await getJSON('api/follow/progress').catch(() => null);
      if (p && p.total > 0) progress.textContent = `following: frame ${p.done} of ${p.total}`;
    }, 250);
    try {
      const reply = await post(path);
      showOutcome(reply.follow, undone);
      return reply;
    } finally {
      clearInterval(timer);
      follow.disabled = false;
      undo.disabled = !canUndo;
    }
  }

  follow.addEventListener('click', () => act(() => run('api/follow', false)));
  undo.addEventListener('click', () => act(() => run('api/follow/undo', true)));
}
