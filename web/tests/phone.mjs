// Drives the served page in Debian's headless Chromium as a touch phone, and reads its
// screenshots: the game draws everything on one WebGL canvas, so buttons are found by their
// colour and the world and HUD by what the pixels hold.
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';

export const phone = { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const desktop = { width: 1280, height: 720, deviceScaleFactor: 1, isMobile: false, hasTouch: false, isLandscape: true };

export async function openPhone(dir, viewport = phone) {
  const server = await startServer(dir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  // SwiftShader through ANGLE gives headless Chromium WebGL 2.
  const browser = await puppeteer.launch({
    executablePath: process.env.GB_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'],
  });
  const page = await browser.newPage();
  if (viewport.isMobile) {
    await page.emulate({ viewport, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36' });
  } else {
    await page.setViewport(viewport);
  }
  const logs = [], errors = [];
  page.on('console', (m) => {
    logs.push(m.text());
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));

  const session = await page.createCDPSession();
  const touch = (type, points) => session.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id })),
  });

  return {
    page, logs, errors, url,
    async close() { await browser.close(); server.close(); },
    /** Waits until the game has printed a line holding `text` (counting from `from`). */
    async waitForLine(text, { timeout = 60000, from = 0 } = {}) {
      const start = Date.now();
      for (;;) {
        if (logs.slice(from).some((l) => l.includes(text))) return;
        if (Date.now() - start > timeout) throw new Error(`no "${text}" after ${timeout} ms; last lines: ${logs.slice(-8).join(' | ')}`);
        await sleep(50);
      }
    },
    async tap(x, y) {
      await touch('touchStart', [[x, y]]);
      await sleep(80);
      await touch('touchEnd', []);
    },
    /** Holds a finger down at `from`, slides it to `to` and keeps it there for `ms`. */
    async drag(from, to, ms) {
      await touch('touchStart', [from]);
      for (let i = 1; i <= 8; ++i) {
        await touch('touchMove', [[from[0] + ((to[0] - from[0]) * i) / 8, from[1] + ((to[1] - from[1]) * i) / 8]]);
        await sleep(16);
      }
      await sleep(ms);
      await touch('touchEnd', []);
    },
    /** The colour at a CSS pixel of a saved screenshot. */
    async pixel(path, x, y) {
      const b64 = (await import('node:fs')).readFileSync(path).toString('base64');
      return page.evaluate(async (b64, x, y) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      }, b64, Math.round(x * viewport.deviceScaleFactor), Math.round(y * viewport.deviceScaleFactor));
    },
    async screenshot(path) {
      return page.screenshot({ path, encoding: path ? undefined : 'base64' }).then(async (shot) => {
        const b64 = path ? (await import('node:fs')).readFileSync(path).toString('base64') : shot;
        return analyse(page, b64, viewport.deviceScaleFactor);
      });
    },
  };
}

// In the page: the blue button boxes (in CSS pixels) and a few measures of the picture.
async function analyse(page, b64, ratio) {
  return page.evaluate(async (b64, ratio) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
    const cell = 4, cw = Math.floor(width / cell), ch = Math.floor(height / cell);
    const at = (x, y) => { const i = (y * width + x) * 4; return [data[i], data[i + 1], data[i + 2]]; };
    const blue = new Uint8Array(cw * ch);
    const colours = new Set();
    let brightSum = 0, hash = 0;
    for (let y = 0; y < ch; ++y)
      for (let x = 0; x < cw; ++x) {
        const [r, gg, b] = at(x * cell, y * cell);
        blue[y * cw + x] = r < 90 && gg > 80 && gg < 140 && b > 170 ? 1 : 0;
        colours.add((r >> 3) << 10 | (gg >> 3) << 5 | (b >> 3));
        brightSum += r + gg + b;
        hash = (Math.imul(hash, 31) + (r << 16 | gg << 8 | b)) | 0;
      }
    const seen = new Uint8Array(cw * ch), boxes = [];
    for (let i = 0; i < cw * ch; ++i) {
      if (!blue[i] || seen[i]) continue;
      let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1, n = 0;
      const stack = [i]; seen[i] = 1;
      while (stack.length) {
        const j = stack.pop(), x = j % cw, y = (j / cw) | 0;
        ++n; x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        for (const k of [j - 1, j + 1, j - cw, j + cw])
          if (k >= 0 && k < cw * ch && blue[k] && !seen[k] && Math.abs((k % cw) - x) <= 1) { seen[k] = 1; stack.push(k); }
      }
      if (n < 40) continue;
      const s = cell / ratio;
      boxes.push({ x: (x0 + x1 + 1) / 2 * s, y: (y0 + y1 + 1) / 2 * s, w: (x1 - x0 + 1) * s, h: (y1 - y0 + 1) * s, area: n });
    }
    boxes.sort((a, b) => a.y - b.y || a.x - b.x);
    return { width, height, boxes, hash, colours: colours.size, brightness: brightSum / (cw * ch * 3) };
  }, b64, ratio);
}
