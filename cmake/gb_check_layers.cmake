# Fails when a source breaks the layering the libraries set up:
# - outside the engine (and the engine's own white-box tests, benchmarks and fuzz
#   harnesses) nothing includes an engine-internal header: only
#   platform/engine.h and the public headers under platform/engine/api/;
# - the kit, the game and the headless runner include no third-party header
#   the engine or the desktop hides (SDL, Bullet, Recast/Detour, OpenGL,
#   ImGui, tinygltf and stb), not even by a path the compiler would find without the engine's
#   include folders (<SDL2/SDL.h>, <bullet/...>).
#
#   cmake -DGB_SOURCE_DIR=<source root> -P gb_check_layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED GB_SOURCE_DIR OR GB_SOURCE_DIR STREQUAL "")
  message(FATAL_ERROR "gb_check_layers.cmake needs -DGB_SOURCE_DIR=...")
endif()

set(sourceDirs app bench mission npc frontend presentation services platform tests)
set(engineOwnDirs platform/engine tests/engine tests/fuzz bench)
set(hiddenDirs app mission npc frontend presentation services
    platform/kit platform/ads platform/minimap platform/waypoints)
set(hiddenExempt app/desktop)
# Known crossings, each with its reason, until a public face replaces it.
# tests/frontend/item_selection_test.cpp loads a fixture scene file; no public
# call loads a scene file outside the build list.
set(knownCrossings
    "tests/frontend/item_selection_test.cpp platform/engine/scene_loader.h")
set(thirdParty "(tiny_gltf|stb_image|stb/|SDL2?/|SDL[_.]|bt[A-Z]|bullet/|BulletCollision/|BulletDynamics/|LinearMath/|Recast|Detour|recastnavigation/|epoxy/|GL/|GLES|imgui|backends/imgui)")

set(patterns "")
foreach(dir IN LISTS sourceDirs)
  list(APPEND patterns "${GB_SOURCE_DIR}/${dir}/*.h" "${GB_SOURCE_DIR}/${dir}/*.hpp" "${GB_SOURCE_DIR}/${dir}/*.cpp")
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${GB_SOURCE_DIR}" ${patterns})
list(SORT files)

function(under out file dirs)
  set(${out} FALSE PARENT_SCOPE)
  foreach(dir IN LISTS dirs)
    string(LENGTH "${dir}/" length)
    string(SUBSTRING "${file}" 0 ${length} head)
    if(head STREQUAL "${dir}/")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

set(faults "")
set(checked 0)
foreach(file IN LISTS files)
  under(engineOwn "${file}" "${engineOwnDirs}")
  under(hidden "${file}" "${hiddenDirs}")
  under(exempt "${file}" "${hiddenExempt}")
  if(exempt)
    set(hidden FALSE)
  endif()
  if(engineOwn)
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${GB_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(NOT engineOwn AND header MATCHES "^platform/engine/" AND NOT header MATCHES "^platform/engine/api/"
       AND NOT "${file} ${header}" IN_LIST knownCrossings)
      list(APPEND faults "${file}: includes the engine-internal header ${header}")
    endif()
    if(hidden AND header MATCHES "^${thirdParty}")
      list(APPEND faults "${file}: includes ${header}, which only the engine or the desktop may use")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "layering broken:\n  ${shown}")
endif()
message(STATUS "layers: ${checked} files checked, no include crosses a layer")
