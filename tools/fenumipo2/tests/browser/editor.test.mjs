// fenumipo2 edit in a real browser: the page's canvas, its keys and buttons, and the files the
// filter saves from it, compared with the same events sent straight to the filter.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import {
  answer, editorState, HOST_REPLAY, idle, launchBrowser, openEditor, PLUGIN, press, pressButton, question,
  runTool, startEditor, stroke, temporaryFolder, viewPixel, writePng,
} from './harness.mjs';

const W = 64;
const H = 48;
const FRAMES = 4;
const INK = [0, 0, 0];
const PAPER = [255, 255, 255];
// A box outlined two pixels thick on white paper, the same in every frame.
const onBox = (x, y) => x >= 8 && x <= 40 && y >= 6 && y <= 30 && (x <= 9 || x >= 39 || y <= 7 || y >= 29);
const INSIDE = [24, 18];
const OUTSIDE = [52, 10];

const isFilled = ([r, g, b]) => b > 200 && r < 60 && g < 60;
const isPaper = ([r, g, b]) => r > 240 && g > 240 && b > 240;

let browser;
let folder;
const frameFiles = [];

before(async () => {
  browser = await launchBrowser();
  folder = temporaryFolder();
  mkdirSync(folder.path('clip'));
  for (let n = 0; n < FRAMES; ++n) {
    frameFiles.push(folder.path(`clip/${n}.png`));
    writePng(frameFiles[n], W, H, (x, y) => (onBox(x, y) ? INK : PAPER));
  }
});

after(async () => {
  await browser?.close();
  folder?.remove();
});

// A fresh editor on the small clip for each test; hole filling off, or it would fill the
// whole of so small a picture.
async function withEditor(body, extra = []) {
  const editor = await startEditor(['clip', '--hole-fill-limit', '0', ...extra], folder.dir);
  const page = await openEditor(browser, editor.url);
  try {
    // Zoom 200 %: a pixel is two screen pixels wide.
    await page.click('#zoom-in');
    await page.click('#zoom-in');
    await body(page, editor);
  } finally {
    await page.close();
    assert.equal(await editor.stop(), 0, editor.stderr());
  }
}

async function setCheck(page, index, on) {
  const box = page.locator(`#check-${index}`);
  if ((await box.isChecked()) !== on) await box.click();
  await idle(page);
}

async function setTrack(page, index, value) {
  await page.fill(`#track-${index}-number`, String(value));
  await page.locator(`#track-${index}-number`).press('Enter');
  await page.locator('#viewport').focus();
  await idle(page);
}

function sha(file) { return createHash('sha256').update(readFileSync(file)).digest('hex'); }

describe('painting', () => {
  test('a fill point placed with a click fills its region in the canvas', () => withEditor(async (page) => {
    assert.ok(isPaper(await viewPixel(page, ...INSIDE)));
    await setCheck(page, 0, true);
    await stroke(page, [INSIDE]);
    assert.ok(isFilled(await viewPixel(page, ...INSIDE)));
    assert.ok(isFilled(await viewPixel(page, 12, 10)), 'the whole box is filled');
    assert.ok(isPaper(await viewPixel(page, ...OUTSIDE)), 'the fill stays inside the lines');
    const state = await editorState(page);
    assert.equal(state.step_count, 1);
    assert.match(state.title, /手動修正Step数=1/);
    assert.equal(state.unsaved.corrections, true);
  }));

  test('keys choose the pen, a pen-3 drag draws a line and U undoes it', () => withEditor(async (page) => {
    await setCheck(page, 0, true);
    await stroke(page, [[20, 18]]);
    const right = [35, 18];
    assert.ok(isFilled(await viewPixel(page, ...right)));
    for (const key of ['5', '2', '3']) {
      await press(page, key);
      assert.equal((await editorState(page)).track[6], Number(key));
      assert.equal(await page.inputValue('#track-6-number'), key);
    }
    // The filter's cursor for pen 3 at zoom 2: resource 50032.
    const start = await page.evaluate(() => document.getElementById('view').getBoundingClientRect());
    await page.mouse.move(start.left + 100, start.top + 40);
    await idle(page);
    assert.equal((await editorState(page)).cursor_id, 50032);
    assert.match(await page.evaluate(() => document.getElementById('view').style.cursor), /^url\(/);

    // A line across the box keeps the fill on its left.
    const points = [7, 10, 13, 16, 19, 22, 25, 28, 29].map((y) => [30, y]);
    await stroke(page, points);
    assert.ok(isPaper(await viewPixel(page, ...right)), 'the stroke is a line the fill stops at');
    assert.ok(isFilled(await viewPixel(page, 20, 18)));
    // Joined: a dab on every row from 7 to 29.
    assert.equal((await editorState(page)).step_count, 1 + 23);
    await press(page, 'u');
    assert.equal((await editorState(page)).step_count, 1, 'one U undoes the whole stroke');
    assert.ok(isFilled(await viewPixel(page, ...right)), 'undone');
  }));

  test('a correction with a duration shows on the following frames and not after', () => withEditor(async (page) => {
    await setCheck(page, 0, true);
    await setTrack(page, 7, 1);
    await stroke(page, [INSIDE]);
    const seen = [];
    for (let n = 0; n < FRAMES; ++n) {
      assert.equal((await editorState(page)).frame, n);
      seen.push(isFilled(await viewPixel(page, ...INSIDE)));
      await press(page, 'ArrowRight');
    }
    assert.deepEqual(seen, [true, true, false, false]);
    // The slider and the number field reach the frames too.
    await page.fill('#frame-number', '1');
    await page.locator('#frame-number').press('Enter');
    await idle(page);
    assert.equal((await editorState(page)).frame, 1);
    assert.ok(isFilled(await viewPixel(page, ...INSIDE)));
  }));
});

describe('files', () => {
  test('the CSV saved from the page equals the one the same events give straight through the host', () =>
    withEditor(async (page) => {
      const steps = [];
      await setCheck(page, 0, true);
      steps.push({ check: [0, 1] });
      await press(page, '3');
      steps.push({ key: 0x33 });
      steps.push(...await stroke(page, [[44, 12], [46, 13], [48, 14], [50, 16]]));
      await press(page, '1');
      steps.push({ key: 0x31 });
      steps.push(...await stroke(page, [INSIDE]));
      await setTrack(page, 7, 2);
      steps.push({ track: [7, 2] });
      await press(page, 'ArrowRight');
      steps.push({ frame: 1 });
      await press(page, '4');
      steps.push({ key: 0x34 });
      steps.push(...await stroke(page, [[20, 7], [22, 7], [24, 7]], { ctrl: true }));
      steps.push(...await stroke(page, [[20, 9], [30, 9]], { ctrl: true }));
      // U undoes the last stroke: the filter's own undo, once for each of its records.
      const before = (await editorState(page)).step_count;
      await press(page, 'u');
      const after = (await editorState(page)).step_count;
      assert.ok(before - after > 1);
      for (let i = after; i < before; ++i) steps.push({ key: 0x55 });
      const fromPage = folder.path('page.csv');
      await pressButton(page, 40122, fromPage);
      await idle(page);
      assert.equal((await editorState(page)).unsaved.corrections, false);

      const direct = folder.path('direct.csv');
      steps.push({ button: 40122, path: direct });
      const plan = folder.path('plan.json');
      writeFileSync(plan, JSON.stringify({ video: folder.path('clip'), frames: frameFiles, steps }));
      execFileSync(HOST_REPLAY, [PLUGIN, plan]);
      const saved = readFileSync(fromPage, 'latin1');
      const expected = readFileSync(direct, 'latin1');
      assert.equal(saved, expected);
      assert.ok(saved.split('\r\n').length - 1 > 7, saved);
    }));

  test('the colour table round-trips, and the erase answered No keeps it', () => withEditor(async (page) => {
    const line = await viewPixel(page, 8, 20);
    await setCheck(page, 1, true);
    await stroke(page, [[8, 20]]);
    const removed = await viewPixel(page, 8, 20);
    assert.notDeepEqual(removed, line, 'the recorded colour is no line any more');
    assert.equal((await editorState(page)).unsaved.colour_table, true);
    const first = folder.path('t1.mipo2');
    await pressButton(page, 40127, first);
    assert.equal((await editorState(page)).unsaved.colour_table, false);

    await page.click('#button-40128');
    const erase = await question(page);
    assert.match(erase.text, /色抜きテーブルのデータを初期化するの。/);
    assert.deepEqual(erase.answers, ['yes', 'no']);
    await answer(page, 'no');
    await idle(page);
    assert.deepEqual(await viewPixel(page, 8, 20), removed);
    const kept = folder.path('t2.mipo2');
    await pressButton(page, 40127, kept);
    assert.equal(sha(kept), sha(first));

    await page.click('#button-40128');
    await answer(page, 'yes');
    assert.deepEqual(await viewPixel(page, 8, 20), line);
    await pressButton(page, 40126, first);
    assert.deepEqual(await viewPixel(page, 8, 20), removed);
    const again = folder.path('t3.mipo2');
    await pressButton(page, 40127, again);
    assert.equal(sha(again), sha(first));
  }));

  test('a load error shows the filter message, and a bad path loses nothing', () => withEditor(async (page) => {
    await setCheck(page, 0, true);
    await stroke(page, [INSIDE]);
    await stroke(page, [[50, 20]]);
    const before = await editorState(page);
    assert.equal(before.step_count, 2);

    await page.click('#button-40121');
    const dialog = await question(page);
    assert.match(dialog.path, /clip_HandWork\.csv$/, 'the filter default name is filled in');
    // A name longer than the host's dialogs take is refused in the dialog, which stays open.
    await page.fill('#question-path', `/tmp/${'x'.repeat(300)}.csv`);
    await page.click('#question-answers button[value="ok"]');
    assert.match(await page.textContent('#question-filter'), /longer than the 259 bytes/);
    assert.equal(await page.evaluate(() => document.getElementById('question').open), true);
    const missing = folder.path('no-such-folder/c.csv');
    await answer(page, 'ok', missing);
    const refusal = await question(page);
    assert.equal(refusal.caption, 'フェヌ塗り絵フィルタ');
    assert.ok(refusal.text.includes(missing), refusal.text);
    await answer(page, 'ok');
    await idle(page);
    assert.equal((await editorState(page)).step_count, 2);

    // A save into a folder that does not exist, or onto a folder, says so and keeps the work.
    for (const bad of [missing, folder.path('clip')]) {
      await pressButton(page, 40122, bad);
      const why = await question(page);
      assert.ok(why.text.includes(bad), why.text);
      await answer(page, 'ok');
      await idle(page);
      const after = await editorState(page);
      assert.equal(after.step_count, 2);
      assert.equal(after.unsaved.corrections, true);
    }
    assert.ok(existsSync(frameFiles[0]));
    // Cancel changes nothing either.
    await page.click('#button-40122');
    await answer(page, 'cancel');
    await idle(page);
    const good = folder.path('kept.csv');
    await pressButton(page, 40122, good);
    await idle(page);
    assert.equal(readFileSync(good, 'latin1').split('\r\n').length - 1, 2);
    assert.equal((await editorState(page)).unsaved.corrections, false);
  }));
});

describe('the server', () => {
  function get(url, headers = {}) {
    return new Promise((resolve, reject) => {
      http.get(url, { headers }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      }).on('error', reject);
    });
  }

  test('answers 403 without the token or to another host name', async () => {
    const editor = await startEditor(['clip'], folder.dir);
    try {
      const url = new URL(editor.url);
      assert.equal(await get(editor.url), 200);
      assert.equal(await get(`${editor.url}api/state`), 200);
      assert.equal(await get(`${url.origin}/`), 403);
      assert.equal(await get(`${url.origin}/api/state`), 403);
      assert.equal(await get(`${url.origin}/0123456789abcdef0123456789abcdef/api/state`), 403);
      assert.equal(await get(`${editor.url}api/state`, { Host: `evil.example:${url.port}` }), 403);
      assert.equal(url.hostname, '127.0.0.1');
    } finally {
      assert.equal(await editor.stop(), 0);
    }
  });

  test('a question left open by a closed tab is answered Cancel', async () => {
    const editor = await startEditor(['clip'], folder.dir);
    try {
      const page = await openEditor(browser, editor.url);
      await page.click('#button-40121');
      await question(page);
      await page.close({ runBeforeUnload: false });
      const deadline = Date.now() + 25000;
      let state;
      do {
        await new Promise((r) => setTimeout(r, 200));
        state = await (await fetch(`${editor.url}api/state`)).json();
      } while (state.question !== null && Date.now() < deadline);
      assert.equal(state.question, null);
      // The filter takes the next action at once.
      const next = await openEditor(browser, editor.url);
      await next.click('#button-40122');
      assert.deepEqual((await question(next)).answers, ['ok', 'cancel']);
      await answer(next, 'cancel');
      await next.close();
    } finally {
      assert.equal(await editor.stop(), 0, editor.stderr());
    }
  });
});

describe('the demo clip', () => {
  test('fill points placed in the page, saved, render with fenumipo2 render', async () => {
    const made = await runTool(['demo', '-o', 'demo', '-q', '--ffmpeg', 'none'], folder.dir);
    assert.equal(made.status, 0, made.err);
    const editor = await startEditor(['demo/input', '--colour-table', 'demo/colour-table.mipo2'], folder.dir);
    const page = await openEditor(browser, editor.url, { width: 1280, height: 900 });
    try {
      await page.selectOption('#source-layout', 'under');
      await page.click('#zoom-in');
      await setCheck(page, 0, true);
      await setCheck(page, 6, true);
      await setTrack(page, 7, 40);
      // Inside the triangle, for 40 frames.
      await stroke(page, [[270, 160]]);
      // A line of pen 3 closes the gap in the box's top, drawn fast: the page joins it.
      await press(page, '3');
      await stroke(page, [[60, 40], [80, 40]]);
      await press(page, '1');
      await page.waitForFunction(() => window.editorStats.sourceFrame === 0);
      const shots = process.env.FM2_SCREENSHOT_DIR;
      await page.evaluate(() => document.querySelector('aside').scrollTo(0, 0));
      if (shots) await page.screenshot({ path: `${shots}/editor.png` });
      const inside = await viewPixel(page, 270, 150);
      assert.ok(isFilled(inside), `${inside}`);
      const csv = folder.path('demo-fills.csv');
      await pressButton(page, 40122, csv);
      await idle(page);
      const rendered = await runTool(['render', 'demo/input', '-o', 'coloured/', '--corrections', csv,
        '--colour-table', 'demo/colour-table.mipo2', '-q', '--ffmpeg', 'none'], folder.dir);
      assert.equal(rendered.status, 0, rendered.err);
      assert.ok(existsSync(folder.path('coloured/000000.png')));
    } finally {
      await page.close();
      assert.equal(await editor.stop(), 0, editor.stderr());
    }
  });
});
