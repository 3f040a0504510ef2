// Sizes of the page's files (raw and gzip) and how soon the page shows its first frames in
// headless Chromium: the runtime up, the privacy scene loaded, the gameplay scene loaded after
// the taps. Reported, never asserted.   node web/bench.mjs [DIR]
import { readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, resolve } from 'node:path';
import { openPhone } from './tests/phone.mjs';

const dir = resolve(process.argv[2] || 'build/web');
for (const name of ['gatebreak.wasm', 'gatebreak.js', 'gatebreak.data', 'gatebreak.worker.js', 'index.html', 'gatebreak-page.js']) {
  const bytes = readFileSync(join(dir, name));
  console.log(`${name.padEnd(22)} ${(statSync(join(dir, name)).size / 1e6).toFixed(2).padStart(7)} MB  gzip ${(gzipSync(bytes, { level: 9 }).length / 1e6).toFixed(2).padStart(7)} MB`);
}

const p = await openPhone(dir);
try {
  const start = Date.now();
  await p.page.goto(p.url);
  await p.page.waitForFunction(() => window.gatebreakStarted, { timeout: 60000 });
  const runtime = Date.now() - start;
  await p.waitForLine('scene: 3 Privacy');
  const privacy = Date.now() - start;
  console.log(`runtime started        ${runtime} ms after navigation`);
  console.log(`privacy scene loaded   ${privacy} ms after navigation`);
  // Frames shown over two seconds on the privacy screen: the display (here headless) sets the pace.
  const frames = await p.page.evaluate(() => new Promise((done) => {
    let n = 0; const t0 = performance.now();
    const tick = () => { ++n; if (performance.now() - t0 < 2000) requestAnimationFrame(tick); else done(n / ((performance.now() - t0) / 1000)); };
    requestAnimationFrame(tick);
  }));
  console.log(`animation frames       ${frames.toFixed(1)} per second in headless Chromium`);
} finally {
  await p.close();
}
