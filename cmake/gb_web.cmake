# The WebAssembly build (Emscripten, the web and web-node presets; scripts/web drives them).
# Everything compiles as on the desktop; what differs is here: the libraries (gb_web_dependencies),
# a few standard headers libc++ 13 and musl lack (platform/compat/web, first on the include path),
# threads and exceptions everywhere, and how the two executables link: the page's and node's.

include(gb_web_dependencies)

# CMake knows no whole-archive link for this platform; emscripten's wasm-ld takes GNU's flags.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
    "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# The diagnostics worker is a thread: every object, the libraries' too, is built with -pthread.
add_compile_options(-pthread -fexceptions)
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/platform/compat/web")
add_link_options(-pthread -fexceptions)

set(GB_WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/web")

# gb_web_executables(): called once the targets exist. `gatebreak` becomes the page's module
# (gatebreak.js, .wasm and .data beside our own index.html); `gatebreak_node` is the same
# program for node, reading the real file system, which the play-script comparison runs.
# After the warnings every Gatebreak target gets: size_t is 32 bits here, so a check that guards a
# 64-bit size against 4 GiB is always false, by design; and clang 14 warns that it takes the
# coroutine traits from libc++ 13's experimental header, which is all there is.
set(GB_WEB_WARNING_OPTIONS -Wno-tautological-constant-out-of-range-compare -Wno-deprecated-experimental-coroutine)

function(gb_web_executables)
  set(common
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=268435456 -sTOTAL_STACK=8388608
    -sPTHREAD_POOL_SIZE=2 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    "-sEXPORTED_RUNTIME_METHODS=['FS']"
    # SDL built outside emscripten's ports calls two helpers the ports would pull in; their names
    # start with a dollar, which no shell may see, so they travel in a response file.
    "@${CMAKE_BINARY_DIR}/gb_web_link.rsp")
  file(WRITE "${CMAKE_BINARY_DIR}/gb_web_link.rsp"
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['$autoResumeAudioContext','$dynCall']\n")

  target_sources(gb_desktop PRIVATE "${CMAKE_SOURCE_DIR}/app/web/web_frame.cpp")
  target_link_options(gatebreak PRIVATE ${common}
    -sENVIRONMENT=web,worker
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    "-sASYNCIFY_IMPORTS=['gb_web_wait_for_animation_frame']" -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/scenes@/data/scenes"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/data/assets"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/config@/data/config")
  # The desktop's navigation bake ships in the data (see scripts/web): the page reads it where the
  # engine looks for its cache, so it never bakes a scene the desktop baked.
  if(GB_WEB_BAKE AND IS_DIRECTORY "${GB_WEB_BAKE}")
    target_link_options(gatebreak PRIVATE "SHELL:--preload-file ${GB_WEB_BAKE}@/bake/gatebreak/navmesh")
    file(GLOB bakes CONFIGURE_DEPENDS "${GB_WEB_BAKE}/*")
    set_property(TARGET gatebreak APPEND PROPERTY LINK_DEPENDS ${bakes})
  endif()
  set_target_properties(gatebreak PROPERTIES SUFFIX ".js")
  file(GLOB_RECURSE data CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/scenes/*" "${CMAKE_SOURCE_DIR}/assets/*" "${CMAKE_SOURCE_DIR}/config/*")
  set_property(TARGET gatebreak APPEND PROPERTY LINK_DEPENDS ${data})

  add_executable(gatebreak_node "${CMAKE_SOURCE_DIR}/app/main.cpp")
  gb_link_whole(gatebreak_node gb_desktop)
  target_link_options(gatebreak_node PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1
    "SHELL:--pre-js ${GB_WEB_PAGE_DIR}/node_env.js")
  set_property(TARGET gatebreak_node APPEND PROPERTY LINK_DEPENDS "${GB_WEB_PAGE_DIR}/node_env.js")
  set_target_properties(gatebreak_node PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/node")

  # The float printing and reading of this build against the native standard library's.
  add_executable(gb_float_chars_check "${GB_WEB_PAGE_DIR}/float_chars_check.cpp")
  target_link_libraries(gb_float_chars_check PRIVATE gb_settings)
  target_link_options(gb_float_chars_check PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)
  set_target_properties(gb_float_chars_check PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/node")

  # The page's own files sit beside the module.
  file(GLOB page CONFIGURE_DEPENDS "${GB_WEB_PAGE_DIR}/page/*")
  add_custom_target(gb_web_page ALL
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${page} "${CMAKE_BINARY_DIR}"
    DEPENDS ${page}
    COMMENT "Copying the page"
    VERBATIM)
endfunction()
