// fenumipo2 edit as painters expect it: whole strokes, the habits of painting programs, the
// frame field, nothing lost, the work visible, and a clear start.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  answer, editorState, idle, launchBrowser, openEditor, press, pressButton, question, readPng, runTool,
  screenPoint, startEditor, stroke, temporaryFolder, viewPixel, writePng,
} from './harness.mjs';

const W = 160;
const H = 120;
const INK = [0, 0, 0];
const PAPER = [255, 255, 255];
// A box outlined two pixels thick, with an 8-pixel gap in its right wall (x 100-101, rows 50-57).
const inGap = (x, y) => x >= 100 && y >= 50 && y <= 57;
const onBox = (x, y) => x >= 20 && x <= 101 && y >= 20 && y <= 90 &&
  (x <= 21 || x >= 100 || y <= 21 || y >= 89) && !inGap(x, y);
const INSIDE = [60, 55];
const OUTSIDE = [130, 30];

const isFilled = ([r, g, b]) => b > 200 && r < 60 && g < 60;
const isPaper = ([r, g, b]) => r > 240 && g > 240 && b > 240;

let browser;
let folder;

before(async () => {
  browser = await launchBrowser();
  folder = temporaryFolder();
  mkdirSync(folder.path('clip'));
  for (let n = 0; n < 3; ++n) writePng(folder.path(`clip/${n}.png`), W, H, (x, y) => (onBox(x, y) ? INK : PAPER));
});

after(async () => {
  await browser?.close();
  folder?.remove();
});

const ARGS = ['clip', '--hole-fill-limit', '0'];

async function withEditor(body, { args = [], viewport, input = ARGS } = {}) {
  const editor = await startEditor([...input, ...args], folder.dir);
  const page = await openEditor(browser, editor.url, viewport);
  page.setDefaultTimeout(8000);
  try {
    await body(page, editor);
  } finally {
    await page.close();
    if (editor.child.exitCode === null && editor.child.signalCode === null) assert.equal(await editor.stop(), 0, editor.stderr());
  }
}

// Correction mode on with the filter's own check box.
async function correctionMode(page) {
  await page.check('#check-0');
  await idle(page);
}

async function setZoom(page, percent) {
  await page.click('#zoom-text');
  while (await page.textContent('#zoom-text') !== `${percent}%`) await page.click('#zoom-in');
  await idle(page);
}

const corrections = (page) => page.evaluate(async () => (await (await fetch('api/corrections')).json()).csv);
const stateOf = (page) => page.evaluate(() => window.editorStats.state);

// A line across the gap with the pointer reported at its two ends only, as a fast drag is.
async function closeGap(page) {
  await press(page, '2');
  return stroke(page, [[100, 44], [100, 64]]);
}

describe('strokes', () => {
  test('a fast stroke is joined without gaps, U and Ctrl+Z undo it whole, Ctrl+Shift+Z and Ctrl+Y redo it', () =>
    withEditor(async (page) => {
      await setZoom(page, 300);
      await correctionMode(page);
      await closeGap(page);
      const line = (await editorState(page)).step_count;
      assert.ok(line >= 20, `the joined line has a dab on every row (${line})`);
      await press(page, '1');
      await stroke(page, [INSIDE]);
      assert.ok(isFilled(await viewPixel(page, ...INSIDE)));
      assert.ok(isPaper(await viewPixel(page, ...OUTSIDE)), 'the joined line closed the gap');
      const painted = await corrections(page);

      await press(page, 'Control+z');
      assert.equal((await editorState(page)).step_count, line, 'Ctrl+Z undid the fill point');
      await press(page, 'u');
      assert.equal((await editorState(page)).step_count, 0, 'U undid the whole line');
      // Redone on another frame: the records are those of the frame they were painted on.
      await press(page, 'ArrowRight');
      await press(page, 'Control+Shift+z');
      assert.equal((await editorState(page)).step_count, line);
      await press(page, 'Control+y');
      assert.equal((await editorState(page)).step_count, line + 1);
      assert.equal(await corrections(page), painted);
      await press(page, 'ArrowLeft');
      assert.ok(isFilled(await viewPixel(page, ...INSIDE)));
      assert.ok(isPaper(await viewPixel(page, ...OUTSIDE)));
    }));

  test('the CSV saved after joined strokes renders exactly as the page showed the frame', () =>
    withEditor(async (page) => {
      await setZoom(page, 200);
      await correctionMode(page);
      await closeGap(page);
      await press(page, '4');
      await stroke(page, [[30, 30], [90, 80]]);
      await stroke(page, [[40, 80], [90, 30]], { ctrl: true });
      await press(page, '1');
      await stroke(page, [INSIDE]);
      const shown = await page.evaluate(() => {
        const c = document.getElementById('view');
        return [...c.getContext('2d').getImageData(0, 0, c.width, c.height).data];
      });
      const csv = folder.path('joined.csv');
      await pressButton(page, 40122, csv);
      await idle(page);
      const rendered = await runTool(['render', ...ARGS, '-o', 'joined/', '--frames', '0:0', '--corrections', csv,
        '-q', '--ffmpeg', 'none'], folder.dir);
      assert.equal(rendered.status, 0, rendered.err);
      const png = readPng(folder.path(`joined/${readdirSync(folder.path('joined'))[0]}`));
      let differing = 0;
      for (let y = 0; y < H; ++y)
        for (let x = 0; x < W; ++x) {
          const [r, g, b] = png.pixel(x, y);
          const at = (y * W + x) * 4;
          if (r !== shown[at] || g !== shown[at + 1] || b !== shown[at + 2]) differing += 1;
        }
      assert.equal(differing, 0);
    }));
});

describe('painting-program habits', () => {
  test('Space-drag and middle-drag pan and never paint; the wheel zooms about the pointer; − + 0 keys; the pen cursor to scale', () =>
    withEditor(async (page) => {
      await correctionMode(page);
      await press(page, '3');
      await setZoom(page, 400);
      const port = page.locator('#viewport');
      const scroll = () => port.evaluate((v) => [v.scrollLeft, v.scrollTop]);
      await port.evaluate((v) => { v.scrollLeft = 100; v.scrollTop = 100; });
      const start = await screenPoint(page, 60, 50);

      await press(page, ' ');
      await page.keyboard.down(' ');
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      for (let i = 1; i <= 5; ++i) await page.mouse.move(start.x - 8 * i, start.y - 6 * i);
      await page.mouse.up();
      await page.keyboard.up(' ');
      await idle(page);
      assert.deepEqual(await scroll(), [140, 130]);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down({ button: 'middle' });
      await page.mouse.move(start.x + 30, start.y + 20);
      await page.mouse.up({ button: 'middle' });
      await idle(page);
      assert.deepEqual(await scroll(), [110, 110]);
      assert.equal((await editorState(page)).step_count, 0, 'panning painted nothing');

      // The image pixel under the pointer stays under it.
      const at = await screenPoint(page, 70, 60);
      const pixelAt = () => page.evaluate(([x, y]) => {
        const box = document.getElementById('view').getBoundingClientRect();
        const zoom = box.width / document.getElementById('view').width;
        return [Math.floor((x - box.left) / zoom), Math.floor((y - box.top) / zoom)];
      }, [at.x, at.y]);
      await page.mouse.move(at.x, at.y);
      await page.mouse.wheel(0, -100);
      assert.equal(await page.textContent('#zoom-text'), '600%');
      assert.deepEqual(await pixelAt(), [70, 60]);
      await page.mouse.wheel(0, 100);
      await page.mouse.wheel(0, 100);
      assert.equal(await page.textContent('#zoom-text'), '300%');
      assert.deepEqual(await pixelAt(), [70, 60]);

      await press(page, '-');
      assert.equal(await page.textContent('#zoom-text'), '200%');
      await press(page, '+');
      await press(page, '+');
      assert.equal(await page.textContent('#zoom-text'), '400%');
      // Pen 3 covers 3 x 3 pixels: 12 screen pixels at 400 % and an outline around them.
      await page.mouse.move(at.x, at.y);
      assert.deepEqual(await page.evaluate(() => window.editorView.penCursorSize()), [14, 14]);
      await press(page, 'Control+0');
      assert.equal(await page.textContent('#zoom-text'), '100%');
      assert.deepEqual(await page.evaluate(() => window.editorView.penCursorSize()), [5, 5]);
      await press(page, '0');
      const fitted = await page.evaluate(() => {
        const v = document.getElementById('viewport');
        const c = document.getElementById('view').getBoundingClientRect();
        return c.width <= v.clientWidth && c.height <= v.clientHeight;
      });
      assert.ok(fitted, '0 fits the picture into the window');
    }, { viewport: { width: 760, height: 360 } }));

  test('keys reach the picture again once the frame field is left with Enter or Escape', () => withEditor(async (page) => {
    await page.fill('#frame-number', '2');
    await page.keyboard.press('Enter');
    await idle(page);
    await page.keyboard.press('1');
    await idle(page);
    let s = await stateOf(page);
    assert.equal(s.frame, 2);
    assert.equal(s.track[6], 1, 'the 1 chose pen 1');
    await page.keyboard.press('ArrowLeft');
    await idle(page);
    assert.equal((await stateOf(page)).frame, 1);
    await page.click('#frame-number');
    await page.keyboard.type('0');
    await page.keyboard.press('Escape');
    await page.keyboard.press('4');
    await idle(page);
    s = await stateOf(page);
    assert.equal(s.frame, 1, 'Escape kept the frame');
    assert.equal(s.track[6], 4);
  }));
});

describe('nothing lost', () => {
  const recovery = () => folder.path('clip.fenumipo2-recovery.csv');
  const lines = (file) => readFileSync(file, 'latin1').split('\r\n').filter(Boolean);
  const asideCopies = () => readdirSync(folder.dir).filter((n) => /^clip\.fenumipo2-recovery-\d{8}-\d{6}\.csv$/.test(n));

  test('Ctrl-C keeps a recovery copy, says where, the page says so at once, and the next start offers it', async () => {
    await withEditor(async (page, editor) => {
      await correctionMode(page);
      await closeGap(page);
      await press(page, '1');
      await stroke(page, [INSIDE]);
      const steps = (await editorState(page)).step_count;
      assert.equal(lines(recovery()).length, steps, 'written after every stroke');
      assert.equal(await editor.stop(), 0);
      assert.match(editor.stderr(), new RegExp(`kept in ${recovery().replace(/[.]/g, '\\.')} \\(${steps} steps\\)`));
      await page.waitForSelector('#server-stopped:not([hidden])', { timeout: 3000 });
      const notice = await page.textContent('#server-stopped');
      assert.ok(notice.includes(recovery()) && notice.includes(`${steps} steps`), notice);
      assert.equal(await page.isVisible('#unsaved'), false);
    });
    const steps = lines(recovery()).length;
    const copies = asideCopies().length;
    await withEditor(async (page, editor) => {
      assert.match(editor.stdout(), /an earlier session left a recovery copy of \d+ corrections/);
      assert.equal(asideCopies().length, copies + 1, 'the copy moved aside, not overwritten');
      assert.ok(await page.isVisible('#recovery-offer'));
      assert.match(await page.textContent('#recovery-offer'), new RegExp(`${steps} steps`));
      await page.click('#recovery-load');
      await idle(page);
      const s = await editorState(page);
      assert.equal(s.step_count, steps);
      assert.equal(s.unsaved.corrections, true);
      if (!isPaper(await viewPixel(page, ...OUTSIDE))) console.log('DIAG', JSON.stringify(s), readFileSync(asideCopies().map((n) => folder.path(n)).sort().pop(), 'latin1'), await viewPixel(page, ...OUTSIDE), await viewPixel(page, ...INSIDE));
      assert.ok(isPaper(await viewPixel(page, ...OUTSIDE)));
      const saved = folder.path('recovered.csv');
      await pressButton(page, 40122, saved);
      await idle(page);
      assert.equal(existsSync(recovery()), false, 'a saved session keeps no recovery copy');
    });
  });

  test('after SIGKILL the copy holds every stroke completed before it', () => withEditor(async (page, editor) => {
    await correctionMode(page);
    await closeGap(page);
    await press(page, '3');
    await stroke(page, [[30, 30], [40, 40]]);
    const painted = await corrections(page);
    // A stroke still under way when the server dies is not in the copy.
    const p = await screenPoint(page, 50, 70);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + 20, p.y);
    await idle(page);
    const closed = new Promise((done) => editor.child.on('close', done));
    editor.child.kill('SIGKILL');
    await closed;
    await page.mouse.up();
    assert.equal(readFileSync(recovery(), 'latin1'), painted);
    await page.waitForSelector('#server-stopped:not([hidden])', { timeout: 3000 });
    assert.match(await page.textContent('#server-stopped'), /recovery copy: .*clip\.fenumipo2-recovery\.csv/);
  }));

  test('saving over a file asks first, and two tabs stay in step', () => withEditor(async (page, editor) => {
    await correctionMode(page);
    await stroke(page, [INSIDE]);
    const target = folder.path('existing.csv');
    writeFileSync(target, 'kept\r\n');
    await page.click('#button-40122');
    await answer(page, 'ok', target);
    await question(page);
    assert.match(await page.textContent('#question-filter'), /replace it\?/);
    await page.click('#question-answers button[value="back"]');
    await page.click('#question-answers button[value="cancel"]');
    await idle(page);
    assert.equal(readFileSync(target, 'latin1'), 'kept\r\n');
    await page.click('#button-40122');
    await answer(page, 'ok', target);
    await page.click('#question-answers button[value="replace"]');
    await idle(page);
    assert.equal(lines(target).length, 1);

    const other = await openEditor(browser, editor.url);
    try {
      assert.ok(isFilled(await viewPixel(other, ...OUTSIDE)), 'the fill leaks through the gap');
      await press(page, 'u');
      await other.waitForFunction(() => window.editorStats.state.step_count === 0, null, { timeout: 3000 });
      assert.ok(isPaper(await viewPixel(other, ...OUTSIDE)), 'the other tab shows the undo');
      await stroke(other, [INSIDE]);
      await page.waitForFunction(() => window.editorStats.state.step_count === 1, null, { timeout: 3000 });
      assert.ok(isFilled(await viewPixel(page, ...OUTSIDE)));
    } finally {
      await other.close();
    }
  }));
});

describe('seeing the work', () => {
  const marksAt = (page, x, y) => page.evaluate(([ix, iy]) =>
    [...document.getElementById('marks').getContext('2d').getImageData(ix, iy, 1, 1).data], [x, y]);

  test('lines and fill points are marked over the picture and the marks can be switched off', () =>
    withEditor(async (page) => {
      await setZoom(page, 200);
      await correctionMode(page);
      await press(page, '3');
      await stroke(page, [[40, 30], [40, 40]]);
      await press(page, '1');
      await stroke(page, [INSIDE]);
      const [r, g, b, a] = await marksAt(page, 40, 35);
      assert.ok(r > 200 && g < 50 && b > 150 && a > 150, 'the line is marked in magenta');
      const [pr, pg, pb] = await marksAt(page, INSIDE[0] + 1, INSIDE[1]);
      assert.ok(pr > 200 && pg > 200 && pb < 50, 'the fill point is marked in yellow');
      assert.equal((await marksAt(page, 130, 100))[3], 0);
      // Only the corrections active at the frame: these last this frame only.
      await press(page, 'ArrowRight');
      assert.equal((await marksAt(page, 40, 35))[3], 0);
      await press(page, 'ArrowLeft');
      await page.uncheck('#show-marks');
      assert.equal(await page.isVisible('#marks'), false);
    }));

  test('the fills over the source with an opacity, and a hidden source is hidden', () => withEditor(async (page) => {
    await page.selectOption('#source-layout', 'beside');
    await idle(page);
    assert.ok(await page.isVisible('#source'));
    await page.selectOption('#source-layout', 'hidden');
    await idle(page);
    assert.equal(await page.isVisible('#source'), false, 'no stale source frame stays on screen');
    await page.selectOption('#source-layout', 'over');
    await idle(page);
    const boxes = await page.evaluate(() => ['view', 'source'].map((id) => {
      const b = document.getElementById(id).getBoundingClientRect();
      return [b.left, b.top, b.width];
    }));
    assert.deepEqual(boxes[0], boxes[1], 'the fills lie over the source');
    await page.locator('#view-opacity').fill('30');
    assert.equal(await page.evaluate(() => document.getElementById('view').style.opacity), '0.3');
  }));
});

describe('a clear start', () => {
  test('a first hint, an offer to turn correction mode on, the tool and its lifetime in the tool bar', () =>
    withEditor(async (page, editor) => {
      assert.match(editor.stdout(), /decoded 3 frames in [\d.]+ s \([\d.]+ ms a frame\)/);
      assert.ok(await page.isVisible('#hint'));
      await stroke(page, [INSIDE]);
      assert.ok(await page.isVisible('#mode-offer'), 'the click with correction mode off says why nothing happened');
      assert.equal((await editorState(page)).step_count, 0);
      await page.click('#mode-on');
      await idle(page);
      assert.equal((await editorState(page)).check[0], 1);
      assert.ok(await page.isChecked('#mode-corrections'));
      assert.match(await page.textContent('#tool-name'), /fill point/);
      assert.match(await page.textContent('#lasts'), /this frame only/);
      assert.equal(await page.inputValue('#lasts-number'), '1');
      await stroke(page, [INSIDE]);
      assert.equal(await page.isVisible('#hint'), false);
      assert.equal(await page.isVisible('#mode-offer'), false);
      await press(page, '4');
      assert.match(await page.textContent('#tool-name'), /line 4/);
      await page.fill('#lasts-number', '5');
      await page.keyboard.press('Enter');
      await idle(page);
      assert.equal((await editorState(page)).track[7], 4, 'lasts 5 frames: 4 further frames');
    }));

  test('the page speaks Japanese and English, and the filter messages are given in English too', () =>
    withEditor(async (page) => {
      for (const id of ['#toolbar', '#hint', 'aside .help']) {
        const text = await page.textContent(id);
        assert.match(text, /[ぁ-ん一-龥]/, `${id} in Japanese`);
        assert.match(text, /[a-z]{4}/, `${id} in English`);
      }
      await pressButton(page, 40121, folder.path('no-such.csv'));
      await question(page);
      assert.match(await page.textContent('#question-english'), /correction file \(CSV\) cannot be opened: .*no-such\.csv/);
      await answer(page, 'ok');
    }));

  test('an input over 2048 pixels paints through the AviUtl2 filter; with --api 1 it says what to do', async () => {
    // A box at the far right, past the 2048 columns the 1.x filter takes.
    const farBox = (x, y) => x >= 2040 && x <= 2090 && y >= 10 && y <= 50 && (x <= 2041 || x >= 2089 || y <= 11 || y >= 49);
    writePng(folder.path('big.png'), 2100, 64, (x, y) => (farBox(x, y) ? INK : PAPER));
    const refused = await runTool(['edit', 'big.png', '--no-browser', '--api', '1'], folder.dir);
    assert.notEqual(refused.status, 0);
    assert.match(refused.err, /2100x64, larger than the 2048x2048/);
    assert.match(refused.err, /drop --api 1/);
    assert.match(refused.err, /超えています/);

    await withEditor(async (page) => {
      assert.equal(await page.textContent('#filter-name'), 'AviUtl2');
      assert.equal(await page.isDisabled('#follow'), true);
      assert.match(await page.textContent('#follow-progress'), /AviUtl2 filter draws/);
      await press(page, '0');
      await correctionMode(page);
      assert.ok(isPaper(await viewPixel(page, 2065, 30)));
      await press(page, '1');
      await stroke(page, [[2065, 30]]);
      assert.ok(isFilled(await viewPixel(page, 2065, 30)), 'the box is filled');
      assert.ok(isPaper(await viewPixel(page, 1000, 30)), 'the paper outside is not');
      assert.match(await corrections(page), /^ *0, *0, *1, *2065, *30\r\n$/);
      await press(page, 'u');
      assert.ok(isPaper(await viewPixel(page, 2065, 30)), 'undone');
    }, { input: ['big.png', '--hole-fill-limit', '0'] });
  });

  test('the AviUtl2 filter\'s own settings open the editor on that filter, and the fill grows under the lines', async () => {
    const line = [21, 55];  // the inner column of the box's left wall
    for (const [args, grows] of [[['--grow-fills', '2'], true], [['--line-detection', '1'], false]]) {
      await withEditor(async (page, editor) => {
        assert.match(editor.stdout(), /painting through the AviUtl2 filter/);
        assert.equal(await page.textContent('#filter-name'), 'AviUtl2');
        await correctionMode(page);
        await press(page, '1');
        await stroke(page, [INSIDE]);
        assert.ok(isFilled(await viewPixel(page, ...INSIDE)), `${args}: filled`);
        assert.equal(isFilled(await viewPixel(page, ...line)), grows, `${args}: the line under the fill`);
      }, { args });
    }
  });
});
