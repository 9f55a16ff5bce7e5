// What the browser tests share: fixture images, the editor server, the browser, and the page's
// canvas seen in image coordinates.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through ctest (label browser)`);
  return value;
}

export const FENUMIPO2 = required('FENUMIPO2');
export const HOST_REPLAY = process.env.HOST_REPLAY;
export const PLUGIN = process.env.FM2_PLUGIN;

export function temporaryFolder() {
  const dir = mkdtempSync(join(process.env.TMPDIR ?? tmpdir(), 'fm2-editor-'));
  return { dir, path: (name) => join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// An 8-bit RGB PNG; pixel(x, y) gives [r, g, b].
export function writePng(file, w, h, pixel) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; ++y) {
    const row = y * (w * 3 + 1);
    for (let x = 0; x < w; ++x) raw.set(pixel(x, y), row + 1 + x * 3);
  }
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw, { level: 1 })), chunk('IEND', Buffer.alloc(0)),
  ]));
}

// An 8-bit RGB or RGBA PNG that is not interlaced, as { w, h, pixel(x, y) -> [r, g, b] }.
export function readPng(file) {
  const bytes = readFileSync(file);
  let at = 8;
  let w = 0, h = 0, type = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) throw new Error(`${file}: not an 8-bit RGB PNG`);
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const channels = type === 6 ? 4 : 3;
  const stride = w * channels;
  const out = Buffer.alloc(stride * h);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + i] = (x + predicted) & 0xff;
    }
  }
  return { w, h, pixel: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

// Runs fenumipo2 (args after the program name) to its end.
export function runTool(args, cwd) {
  return new Promise((resolve) => {
    const child = spawn(FENUMIPO2, args, { cwd });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    child.on('close', (status) => resolve({ status, out, err }));
  });
}

// Starts fenumipo2 edit and resolves once it has printed its address.
export function startEditor(args, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(FENUMIPO2, ['edit', ...args, '--no-browser'], { cwd });
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const found = /the editor is at (http:\/\/\S+)/.exec(out);
      if (found) {
        resolve({
          url: found[1],
          stderr: () => err,
          stdout: () => out,
          child,
          // Ctrl-C, as a user stops it; resolves with the exit status.
          stop: () => new Promise((done) => {
            if (child.exitCode !== null) return done(child.exitCode);
            child.on('close', (status) => done(status));
            child.kill('SIGINT');
          }),
        });
      }
    });
    child.on('close', (status) => reject(new Error(`fenumipo2 edit ended (${status}) before serving: ${err}`)));
  });
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
}

export async function openEditor(browser, url, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage({ viewport });
  page.on('pageerror', (error) => { throw error; });
  await page.goto(url);
  await page.waitForFunction(() => window.editorStats?.ready);
  return page;
}

// Resolves once every action of the page has been answered and painted, or once the filter
// asks a question.
export async function idle(page) {
  await page.waitForFunction(() => {
    const question = document.getElementById('question');
    return window.editorStats.pending === 0 || (question.open && !question.dataset.busy);
  });
}

export async function editorState(page) {
  await idle(page);
  return page.evaluate(() => window.editorStats.state);
}

// The centre of image pixel (x, y) on the screen.
export async function screenPoint(page, x, y) {
  return page.evaluate(([ix, iy]) => {
    const canvas = document.getElementById('view');
    const box = canvas.getBoundingClientRect();
    const zoom = box.width / canvas.width;
    return { x: box.left + (ix + 0.5) * zoom, y: box.top + (iy + 0.5) * zoom, zoom };
  }, [x, y]);
}

// [r, g, b] of the page's canvas of the filtered frame at image pixel (x, y).
export async function viewPixel(page, x, y) {
  await idle(page);
  return page.evaluate(([ix, iy]) => {
    const data = document.getElementById('view').getContext('2d').getImageData(ix, iy, 1, 1).data;
    return [data[0], data[1], data[2]];
  }, [x, y]);
}

// A stroke of the left button through image points; every point is one pointer event.
// Returns the mouse messages the page gave the filter for it (the page joins the points of
// a line), as the host_replay steps write them.
export async function stroke(page, points, { ctrl = false } = {}) {
  const sentBefore = await page.evaluate(() => window.editorStats.sentTotal ?? 0);
  if (ctrl) await page.keyboard.down('Control');
  const first = await screenPoint(page, ...points[0]);
  await page.mouse.move(first.x, first.y);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) {
    const p = await screenPoint(page, x, y);
    await page.mouse.move(p.x, p.y);
  }
  await page.mouse.up();
  if (ctrl) await page.keyboard.up('Control');
  await idle(page);
  const sent = await page.evaluate((n) => {
    const s = window.editorStats;
    return s.sent ? s.sent.slice(s.sent.length - (s.sentTotal - n)) : [];
  }, sentBefore);
  return sent.map((m) => ({ mouse: m.kind, x: m.x, y: m.y, left: m.left, ctrl: m.ctrl, zoom: m.zoom }));
}

export async function press(page, key) {
  await page.locator('#viewport').focus();
  await page.keyboard.press(key);
  await idle(page);
}

// The filter's question in the page: its dialog's texts.
export async function question(page) {
  await page.waitForSelector('#question[open]');
  return page.evaluate(() => ({
    caption: document.getElementById('question-caption').textContent,
    text: document.getElementById('question-text').textContent,
    path: document.getElementById('question-path').value,
    answers: [...document.querySelectorAll('#question-answers button')].map((b) => b.value),
  }));
}

export async function answer(page, value, path) {
  await question(page);
  if (path !== undefined) await page.fill('#question-path', path);
  await page.click(`#question-answers button[value="${value}"]`);
  await idle(page);
}

// Presses one of the filter's buttons; a file name, when given, answers its file dialog.
export async function pressButton(page, id, path) {
  await page.click(`#button-${id}`);
  if (path !== undefined) await answer(page, 'ok', path);
}
