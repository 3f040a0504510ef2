// The node runner sees the real environment, as the native runner does (XDG_CACHE_HOME, HOME,
// GATEBREAK_NAVMESH_CACHE and the rest), not emscripten's stand-in.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  Object.assign(ENV, process.env);
}]);
