// The page around the game's module (gatebreak.js): loading progress, the progress store in
// IndexedDB, a hidden page paused and silent, the window sized to the viewport and the safe area
// measured for the touch controls.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const loading = document.getElementById('loading');
  const fill = document.getElementById('fill');
  const message = document.getElementById('message');
  const persist = '/persist';

  function show(text) { message.textContent = text; }

  if (!self.crossOriginIsolated) {
    // The game's worker thread shares memory with the page, which browsers allow only on an
    // isolated page (served with Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy).
    show('This page must be served with the Cross-Origin-Opener-Policy: same-origin and ' +
         'Cross-Origin-Embedder-Policy: require-corp headers (scripts/web serve sends them).');
    return;
  }

  // The wasm (fetched here, with progress) and the data file (the file packager reports its
  // own) fill one bar by their bytes.
  const progress = { wasm: [0, 0], data: [0, 0] };
  function drawProgress() {
    const done = progress.wasm[0] + progress.data[0];
    const total = progress.wasm[1] + progress.data[1];
    if (total > 0) fill.style.width = Math.min(100, (100 * done) / total).toFixed(1) + '%';
  }

  async function fetchWasm() {
    const response = await fetch('gatebreak.wasm');
    if (!response.ok) throw new Error('gatebreak.wasm: ' + response.status);
    const total = Number(response.headers.get('Content-Length')) || 0;
    progress.wasm[1] = total;
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      received += value.length;
      progress.wasm[0] = received;
      if (!total) progress.wasm[1] = received;
      drawProgress();
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.length; }
    return bytes;
  }

  let syncing = false, syncAgain = false;
  // Each save of the store ends in a rename into /persist; the copy in IndexedDB follows it.
  function syncStore() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) console.warn('gatebreak: saving progress to IndexedDB failed: ' + error);
      if (syncAgain) { syncAgain = false; syncStore(); }
    });
  }

  function windowArgument() {
    const w = Math.max(1, Math.round(window.innerWidth));
    const h = Math.max(1, Math.round(window.innerHeight));
    return w + 'x' + h;
  }

  const Module = {
    canvas: canvas,
    arguments: ['--window', windowArgument(), '--data', '/data', '--prefs', persist + '/prefs.json'],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) {
      // The file packager says "Downloading data... (received/total)".
      const m = /\((\d+)\/(\d+)\)/.exec(text || '');
      if (m) { progress.data = [Number(m[1]), Number(m[2])]; drawProgress(); }
    },
    preRun: [function () {
      FS.mkdir(persist);
      FS.mount(IDBFS, {}, persist);
      // The navigation meshes come baked by the desktop build, in the data file: the web's own
      // float results differ in their last bits, so a bake made here would not match them.
      ENV.XDG_CACHE_HOME = '/bake';
      // The loop waits for the display itself; SDL's own yield at each swap would add a second.
      ENV.SDL_EMSCRIPTEN_ASYNCIFY = '0';
      addRunDependency('gatebreak-store');
      FS.syncfs(true, function (error) {
        if (error) console.warn('gatebreak: reading progress from IndexedDB failed: ' + error);
        removeRunDependency('gatebreak-store');
      });
      const rename = FS.rename;
      FS.rename = function (from, to) {
        const result = rename.apply(this, arguments);
        if (String(to).startsWith(persist + '/')) syncStore();
        return result;
      };
    }],
    onRuntimeInitialized: function () {
      fill.style.width = '100%';
      loading.classList.add('done');
      canvas.focus();
      window.gatebreakStarted = performance.now();
    },
    onAbort: function (what) { loading.classList.remove('done'); show('The game stopped: ' + what); },
  };
  window.Module = Module;

  // The safe area: what a notch, the rounded corners or a home bar take from each side of the
  // viewport, in CSS pixels (env(safe-area-inset-*): not zero only on such a screen, with the
  // viewport-fit=cover of index.html). The game reads Module.gbSafeInsets, top, right, bottom
  // and left, every frame and keeps its touch controls inside.
  const probe = document.createElement('div');
  probe.style.cssText = 'position: fixed; left: 0; top: 0; width: 0; height: 0; visibility: hidden; ' +
    'pointer-events: none; padding: env(safe-area-inset-top, 0px) env(safe-area-inset-right, 0px) ' +
    'env(safe-area-inset-bottom, 0px) env(safe-area-inset-left, 0px)';
  document.body.appendChild(probe);
  function measureSafeArea() {
    const style = getComputedStyle(probe);
    Module.gbSafeInsets = [style.paddingTop, style.paddingRight, style.paddingBottom, style.paddingLeft]
      .map(function (value) { return parseFloat(value) || 0; });
  }
  measureSafeArea();
  window.addEventListener('resize', measureSafeArea);
  window.addEventListener('orientationchange', measureSafeArea);

  // A hidden page is a window that lost its focus, as on the desktop: SDL tells the game through
  // the same event, the game pauses, and the sound stops until the page is shown again.
  document.addEventListener('visibilitychange', function () {
    const hidden = document.visibilityState === 'hidden';
    window.dispatchEvent(new FocusEvent(hidden ? 'blur' : 'focus'));
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio) {
      if (hidden) audio.suspend();
      else audio.resume();
    }
  });

  fetchWasm().then(function (bytes) {
    Module.wasmBinary = bytes;
    const script = document.createElement('script');
    script.src = 'gatebreak.js';
    script.onerror = function () { show('gatebreak.js did not load'); };
    document.body.appendChild(script);
  }).catch(function (error) { show('The game did not load: ' + error.message); });
})();
