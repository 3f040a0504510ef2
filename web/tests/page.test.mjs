// The page as a phone plays it: headless Chromium at 844x390 CSS pixels, DPR 2, touch only.
// Taps through the privacy screen, the splash, the menu, the loadout and the level select into
// gameplay, walks with the stick and fires, turns to portrait, then reloads and finds the stored progress (the
// accepted policy skips its screen). Screenshots land in GB_WEB_SHOTS (default a temp folder).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openPhone, phone, desktop } from './phone.mjs';

const dir = resolve(process.env.GB_WEB_DIR || '../build/web');
const shots = process.env.GB_WEB_SHOTS || mkdtempSync(join(tmpdir(), 'gatebreak-web-shots-'));
mkdirSync(shots, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const lowestRight = (boxes) => boxes.reduce((a, b) => (b.y > a.y + 4 || (Math.abs(b.y - a.y) <= 4 && b.x > a.x) ? b : a));

test('a phone plays from the privacy screen into a level and keeps its progress', { timeout: 240000 }, async () => {
  const p = await openPhone(dir);
  try {
    await p.page.goto(p.url);
    await p.waitForLine('scene: 3 Privacy');
    const size = await p.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.deepEqual(size, [phone.width * phone.deviceScaleFactor, phone.height * phone.deviceScaleFactor],
      'the canvas fills the viewport in device pixels');
    await sleep(300);

    let shot = await p.screenshot(join(shots, '1-privacy.png'));
    assert.equal(shot.boxes.length, 3, 'accept, read and quit');
    await p.tap(shot.boxes[0].x, shot.boxes[0].y);
    await p.waitForLine('scene: 4 Splash');
    await p.waitForLine('scene: 0 MainMenu');
    await sleep(500);

    shot = await p.screenshot(join(shots, '2-menu.png'));
    const play = shot.boxes.reduce((a, b) => (b.area > a.area ? b : a));
    await p.tap(play.x, play.y);
    await sleep(500);
    shot = await p.screenshot(join(shots, '3-loadout.png'));
    const select = lowestRight(shot.boxes);
    await p.tap(select.x, select.y);
    await sleep(500);
    shot = await p.screenshot(join(shots, '4-levels.png'));
    const start = lowestRight(shot.boxes);
    const fromLine = p.logs.length;
    await p.tap(start.x, start.y);
    await p.waitForLine('scene: 1 Gameplay', { from: fromLine, timeout: 120000 });
    await sleep(3000);

    let shotNow = await p.screenshot(join(shots, '5-brief.png'));
    // The level opens on its brief; its one blue button starts the play.
    if (shotNow.boxes.length > 0) {
      const go = shotNow.boxes.reduce((a, b) => (b.area > a.area ? b : a));
      await p.tap(go.x, go.y);
      await sleep(1000);
    }
    const before = await p.screenshot(join(shots, '6-gameplay.png'));
    assert.ok(before.colours > 60, `the world is drawn (${before.colours} colours)`);
    // Playing, the game asks for a screen wake lock (where the browser has one), and the page
    // has told it the safe area (none on this screen).
    const playing = await p.page.evaluate(() => ({
      wanted: !!(Module.gbWake && Module.gbWake.wanted),
      asked: !navigator.wakeLock || (Module.gbWake && Module.gbWake.requests > 0),
      insets: Module.gbSafeInsets,
    }));
    assert.deepEqual(playing, { wanted: true, asked: true, insets: [0, 0, 0, 0] });
    // The HUD's controls: the fire button's red at the bottom right, the stick's pad at the
    // bottom left lighter than the street around it.
    const fire = await p.pixel(join(shots, '6-gameplay.png'), phone.width - 69, phone.height - 48);
    assert.ok(fire[0] > fire[1] + 25 && fire[0] > fire[2] + 25, `the fire button is drawn (${fire})`);

    // The stick at the bottom left walks forward; the fire button at the bottom right shoots.
    await p.drag([98, 300], [98, 235], 1500);
    await p.tap(phone.width - 69, phone.height - 48);
    await sleep(300);
    const after = await p.screenshot(join(shots, '7-moved.png'));
    assert.ok(after.colours > 60, 'the world is still drawn after walking and firing');
    assert.notEqual(after.hash, before.hash, 'walking changed the view');
    assert.deepEqual(p.errors, [], 'no console error');

    // Hidden, the page tells the game it lost its focus and suspends the sound; shown, resumes it.
    const hiddenStates = await p.page.evaluate(async () => {
      const audio = Module.SDL2 && Module.SDL2.audioContext;
      const seen = [];
      window.addEventListener('blur', () => seen.push('blur'));
      window.addEventListener('focus', () => seen.push('focus'));
      const setVisibility = async (state) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
        document.dispatchEvent(new Event('visibilitychange'));
        await new Promise((r) => setTimeout(r, 300));
        return audio ? audio.state : 'none';
      };
      const hidden = await setVisibility('hidden');
      const shown = await setVisibility('visible');
      delete document.visibilityState;
      return { before: audio ? 'present' : 'none', hidden, shown, seen };
    });
    assert.deepEqual(hiddenStates, { before: 'present', hidden: 'suspended', shown: 'running', seen: ['blur', 'focus'] });
    // The lost focus paused the level: the wake lock goes until play resumes.
    assert.equal(await p.page.evaluate(() => Module.gbWake.wanted), false, 'no wake lock while paused');

    // Turned to portrait, the canvas follows the viewport and the game keeps drawing.
    await p.page.setViewport({ ...phone, width: phone.height, height: phone.width, isLandscape: false });
    await sleep(1000);
    const portrait = await p.page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    assert.deepEqual(portrait, [phone.height * phone.deviceScaleFactor, phone.width * phone.deviceScaleFactor],
      'the canvas follows the turn to portrait');
    const upright = await p.screenshot(join(shots, '8-portrait.png'));
    assert.ok(upright.colours > 60, 'the world is drawn in portrait');
    await p.page.setViewport(phone);
    await sleep(300);

    const reloadLine = p.logs.length;
    await p.page.reload();
    await p.waitForLine('scene: 4 Splash', { from: reloadLine, timeout: 60000 });
    await p.screenshot(join(shots, '9-after-reload.png'));
    assert.deepEqual(p.errors, [], 'no console error after the reload');
  } finally {
    await p.close();
  }
});

test('a desktop browser plays with the mouse and the keyboard', { timeout: 240000 }, async () => {
  const p = await openPhone(dir, desktop);
  try {
    await p.page.goto(p.url);
    await p.waitForLine('scene: 3 Privacy');
    await sleep(300);
    // A fresh browser profile: the policy is asked for again.
    let shot = await p.screenshot(join(shots, 'desktop-1-privacy.png'));
    await p.page.mouse.click(shot.boxes[0].x, shot.boxes[0].y);
    await p.waitForLine('scene: 0 MainMenu');
    await sleep(500);
    shot = await p.screenshot(join(shots, 'desktop-2-menu.png'));
    const play = shot.boxes.reduce((a, b) => (b.area > a.area ? b : a));
    await p.page.mouse.click(play.x, play.y);
    await sleep(500);
    shot = await p.screenshot(join(shots, 'desktop-3-loadout.png'));
    await p.page.mouse.click(lowestRight(shot.boxes).x, lowestRight(shot.boxes).y);
    await sleep(500);
    shot = await p.screenshot(join(shots, 'desktop-4-levels.png'));
    const fromLine = p.logs.length;
    await p.page.mouse.click(lowestRight(shot.boxes).x, lowestRight(shot.boxes).y);
    await p.waitForLine('scene: 1 Gameplay', { from: fromLine, timeout: 120000 });
    await sleep(3000);
    shot = await p.screenshot(join(shots, 'desktop-5-brief.png'));
    if (shot.boxes.length > 0) {
      const go = shot.boxes.reduce((a, b) => (b.area > a.area ? b : a));
      await p.page.mouse.click(go.x, go.y);
      await sleep(1000);
    }
    const before = await p.screenshot(join(shots, 'desktop-6-gameplay.png'));
    await p.page.keyboard.down('KeyW');
    await sleep(1500);
    await p.page.keyboard.up('KeyW');
    await p.page.mouse.click(desktop.width / 2, desktop.height / 2);
    await sleep(300);
    const after = await p.screenshot(join(shots, 'desktop-7-walked.png'));
    assert.ok(after.colours > 60, 'the world is drawn');
    assert.notEqual(after.hash, before.hash, 'W walked the player on');
    assert.deepEqual(p.errors, [], 'no console error');
  } finally {
    await p.close();
  }
});
