// The editor's follow button: the fill points of the current frame followed through their
// ranges by fenumipo2 track's code, one step that its undo takes back, and where each went.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { editorState, idle, launchBrowser, openEditor, startEditor, temporaryFolder, viewPixel, writePng } from './harness.mjs';

const W = 64;
const H = 48;
const FRAMES = 4;
// A box outlined two pixels thick that moves 4 pixels right a frame: from frame 1 its left
// line lies on the fill point made at frame 0, and from frame 2 the point lies on the paper.
const left = (n) => 8 + 4 * n;
const onBox = (n, x, y) => x >= left(n) && x <= left(n) + 30 && y >= 6 && y <= 30 &&
  (x <= left(n) + 1 || x >= left(n) + 29 || y <= 7 || y >= 29);
const isFilled = ([r, g, b]) => b > 200 && r < 60 && g < 60;

let browser;
let folder;

before(async () => {
  browser = await launchBrowser();
  folder = temporaryFolder();
  mkdirSync(folder.path('clip'));
  for (let n = 0; n < FRAMES; ++n)
    writePng(folder.path(`clip/${n}.png`), W, H, (x, y) => (onBox(n, x, y) ? [0, 0, 0] : [255, 255, 255]));
  writeFileSync(folder.path('c.csv'), '     0,     3,   1,   12,   18\r\n     0,     3,   3,   60,   40\r\n');
});

after(async () => {
  await browser?.close();
  folder?.remove();
});

async function goTo(page, frame) {
  await page.fill('#frame-number', String(frame));
  await page.locator('#frame-number').press('Enter');
  await idle(page);
}

test('the follow button carries the fill point with its box, shows where it went and undoes in one step', async () => {
  const editor = await startEditor(['clip', '--corrections', 'c.csv', '--hole-fill-limit', '0'], folder.dir);
  const page = await openEditor(browser, editor.url);
  try {
    await goTo(page, 3);
    const inside = [left(3) + 15, 18];
    const paper = [12, 18];
    assert.ok(!isFilled(await viewPixel(page, ...inside)), 'left where it was, the point misses the box');
    assert.ok(isFilled(await viewPixel(page, ...paper)), 'and fills the paper');

    await page.click('#follow');
    await idle(page);
    assert.match(await page.textContent('#follow-progress'), /1 fill point of frame 3 followed/);
    const items = await page.locator('#follow-points li').allTextContents();
    assert.equal(items.length, 1);
    assert.match(items[0], /record 1: frames 0 – 3 end of its range/);
    assert.equal(await page.locator('#follow-points svg polyline').count(), 1);
    assert.ok(isFilled(await viewPixel(page, ...inside)), 'followed, it fills the box');
    assert.ok(!isFilled(await viewPixel(page, ...paper)));
    let state = await editorState(page);
    assert.equal(state.step_count, 5, 'four followed points and the pen stroke');
    assert.equal(state.unsaved.corrections, true);

    // The frame buttons of the list go to where the point started and stopped.
    await page.click('#follow-points li button >> nth=0');
    assert.equal((await editorState(page)).frame, 0);

    await page.click('#follow-undo');
    await idle(page);
    state = await editorState(page);
    assert.equal(state.step_count, 2);
    await goTo(page, 3);
    assert.ok(!isFilled(await viewPixel(page, ...inside)), 'undone');
    assert.ok(await page.isDisabled('#follow-undo'));
  } finally {
    await page.close();
    assert.equal(await editor.stop(), 0, editor.stderr());
  }
});
