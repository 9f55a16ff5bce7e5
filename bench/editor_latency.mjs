// The editor's latency in a real browser at 1920 x 1080: from a pen stroke's mouse-up to the
// updated frame and the marks of the corrections painted in the page (the page joins the
// stroke's points), from a frame change to the new frame painted, and the time the editor
// took to decode each frame of its input before it served the page.
// Run with: cmake --build --preset linux --target editor_latency
import { mkdirSync } from 'node:fs';
import {
  editorState, idle, launchBrowser, openEditor, press, startEditor, stroke, temporaryFolder, writePng,
} from '../tools/fenumipo2/tests/browser/harness.mjs';

const W = 1920;
const H = 1080;
const FRAMES = 12;
const ROUNDS = Number(process.env.ROUNDS ?? 15);

// Outlined boxes and rings on paper, moving a little from frame to frame.
function cel(n) {
  const shapes = [];
  for (let i = 0; i < 24; ++i) {
    const cx = 120 + (i % 6) * 300 + n * 3;
    const cy = 140 + Math.floor(i / 6) * 250;
    shapes.push({ ring: i % 2 === 1, cx, cy, r: 70 + (i % 5) * 10 });
  }
  return (x, y) => {
    for (const s of shapes) {
      if (s.ring) {
        const d = Math.hypot(x - s.cx, y - s.cy);
        if (d > s.r - 2 && d < s.r + 2) return [30, 28, 36];
      } else if (Math.abs(x - s.cx) <= s.r && Math.abs(y - s.cy) <= s.r &&
                 (Math.abs(x - s.cx) >= s.r - 3 || Math.abs(y - s.cy) >= s.r - 3)) {
        return [30, 28, 36];
      }
    }
    return [250, 247, 238];
  };
}

function summary(name, values) {
  if (values.length === 0) return;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`ms ${name}_median ${at(0.5).toFixed(1)}`);
  console.log(`ms ${name}_p90 ${at(0.9).toFixed(1)}`);
}

const folder = temporaryFolder();
mkdirSync(folder.path('clip'));
for (let n = 0; n < FRAMES; ++n) writePng(folder.path(`clip/${String(n).padStart(3, '0')}.png`), W, H, cel(n));
// EDIT_API=2 measures the editor painting through the painting core and the AviUtl2 filter.
const API = process.env.EDIT_API ? ['--api', process.env.EDIT_API] : [];
const editor = await startEditor(['clip', '--record-corrections', 'on', '--pen-size', '3', ...API], folder.dir);
const browser = await launchBrowser();
try {
  const page = await openEditor(browser, editor.url, { width: 1600, height: 1000 });
  // Warm the filter's frame cache and the page.
  await press(page, 'ArrowRight');
  await press(page, 'ArrowLeft');
  for (let i = 0; i < ROUNDS; ++i) {
    const y = 60 + i * 8;
    await stroke(page, [[900, y], [910, y], [920, y], [930, y], [940, y]]);
  }
  for (let i = 0; i < ROUNDS; ++i) await press(page, i % 2 === 0 ? 'ArrowRight' : 'ArrowLeft');
  await idle(page);
  const stats = await page.evaluate(() => window.editorStats);
  const state = await editorState(page);
  console.log(`# ${W}x${H}${API.length ? ` (--api ${API[1]})` : ''}, ${ROUNDS} strokes of 5 pointer events joined (${state.step_count} steps), ${ROUNDS} frame changes, marks on`);
  const decoded = /decoded (\d+) frames in [\d.]+ s \(([\d.]+) ms a frame\)/.exec(editor.stdout());
  if (decoded) console.log(`ms decode_per_frame_1080p ${Number(decoded[2]).toFixed(1)}`);
  summary('stroke_up_to_painted_1080p', stats.strokeToPaint);
  summary('frame_change_to_painted_1080p', stats.frameToPaint);
  // The server's share, from the Server-Timing of every view update: the filter's redraw
  // (wall and processor time of the worker; the host's second thread is not counted) and the
  // PNG encoding, for updates of a small part of the frame (strokes) and of most of it (frame
  // changes).
  const parts = stats.serverTimings.filter((t) => t.area > 0 && t.area < (W * H) / 4);
  const wholes = stats.serverTimings.filter((t) => t.area >= (W * H) / 4).slice(1);
  for (const key of ['redraw', 'redraw-cpu', 'encode', 'encode-cpu']) {
    summary(`stroke_server_${key.replace('-', '_')}`, parts.map((t) => t[key]));
    summary(`frame_server_${key.replace('-', '_')}`, wholes.map((t) => t[key]));
  }
} finally {
  await browser.close();
  await editor.stop();
  folder.remove();
}
