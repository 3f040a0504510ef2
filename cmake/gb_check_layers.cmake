# Fails when an include crosses a layer. Every source belongs to one layer, and a
# layer may use only the layers listed for it below, directly or through the
# headers it includes: a kit file that includes a mission header breaks the rule
# as surely as one that includes a header that includes it.
# - engine < kit < the game < the headless runner; the game's folders use
#   each other only downwards (mission knows nothing of npc, frontend or
#   presentation; they may use mission; services is used by all of them);
# - the window (app/desktop, and app/main.cpp that starts it) reads what the
#   engine and the kit draw and the runner it drives, never a game header;
# - outside the engine (and the engine's own white-box tests, benchmarks and
#   fuzz harnesses) nothing includes an engine-internal header: only
#   platform/engine.h and the public headers under platform/engine/api/;
# - tests use the library they link, its tests' fixtures and whatever lies
#   below; nothing outside tests/ includes a test's file;
# - the kit, the game and the headless runner include no third-party header
#   the engine or the desktop hides (SDL, Bullet, Recast/Detour, OpenGL,
#   ImGui, tinygltf and stb), not even by a path the compiler would find without the engine's
#   include folders (<SDL2/SDL.h>, <bullet/...>).
#
#   cmake -DGB_SOURCE_DIR=<source root> -P gb_check_layers.cmake
#   (-DGB_KNOWN_CROSSINGS=... replaces the list of known crossings: the check's own test)

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED GB_SOURCE_DIR OR GB_SOURCE_DIR STREQUAL "")
  message(FATAL_ERROR "gb_check_layers.cmake needs -DGB_SOURCE_DIR=...")
endif()

set(sourceDirs app bench mission npc frontend presentation services platform tests)

# Layers by path, the longest match deciding: "folder/" for a folder,
# anything else for one file.
set(layerPaths
  "platform/engine/=engine-internal"
  "platform/engine/api/=engine"
  "platform/engine.h=engine"
  "platform/compat/=engine"
  "platform/kit/=kit" "platform/ads/=kit" "platform/minimap/=kit" "platform/waypoints/=kit"
  "platform/shooter_kit.h=kit" "platform/ads.h=kit" "platform/minimap.h=kit" "platform/waypoint_mover.h=kit"
  "services/=services" "mission/=mission" "npc/=npc" "frontend/=frontend" "presentation/=presentation"
  "app/=app" "app/desktop/=desktop" "app/web/=desktop" "app/main.cpp=desktop"
  "bench/=bench"
  "tests/fixtures/=engine-tests" "tests/engine/=engine-tests"
  "tests/kit/=kit-tests"
  "tests/services/=game-tests" "tests/mission/=game-tests" "tests/npc/=game-tests"
  "tests/traffic/=game-tests" "tests/frontend/=game-tests" "tests/world/=game-tests"
  "tests/presentation/=app-tests" "tests/fuzz/=app-tests"
  "tests/app/=desktop-tests")

# What each layer may use besides itself. npc, frontend and presentation stand
# side by side over mission (presentation plays through frontend's sound
# manager); tests/fixtures serves the tests of every layer, so it uses only
# the engine.
set(game services mission npc frontend presentation)
set(uses_engine-internal engine)
set(uses_engine "")
set(uses_kit engine)
set(uses_services kit engine)
set(uses_mission services kit engine)
set(uses_npc mission services kit engine)
set(uses_frontend mission services kit engine)
set(uses_presentation frontend mission services kit engine)
set(uses_app ${game} kit engine)
set(uses_desktop app kit engine)
set(uses_bench ${game} kit engine engine-internal)
set(uses_engine-tests engine engine-internal)
set(uses_kit-tests engine-tests kit engine)
set(uses_game-tests kit-tests engine-tests ${game} kit engine)
set(uses_app-tests game-tests kit-tests engine-tests app ${game} kit engine engine-internal)
set(uses_desktop-tests app-tests game-tests kit-tests engine-tests desktop app ${game} kit engine)

# Known crossings ("FILE HEADER"), each with its reason, until a public face
# replaces it. The crossing lets FILE reach HEADER only, not what else HEADER
# includes.
# - tests/frontend/item_selection_test.cpp loads a fixture scene file; no public
#   call loads a scene file outside the build list.
set(knownCrossings
    "tests/frontend/item_selection_test.cpp platform/engine/scene_loader.h")
if(DEFINED GB_KNOWN_CROSSINGS)
  set(knownCrossings "${GB_KNOWN_CROSSINGS}")
endif()

foreach(layer IN ITEMS engine-internal engine kit ${game} app desktop bench
               engine-tests kit-tests game-tests app-tests desktop-tests)
  set(allowed_${layer} ${layer} ${uses_${layer}})
endforeach()

set(hiddenLayers kit ${game} app)
set(thirdParty "(tiny_gltf|stb_image|stb/|SDL2?/|SDL[_.]|bt[A-Z]|bullet/|BulletCollision/|BulletDynamics/|LinearMath/|Recast|Detour|recastnavigation/|epoxy/|GL/|GLES|imgui|backends/imgui)")

set(patterns "")
foreach(dir IN LISTS sourceDirs)
  list(APPEND patterns "${GB_SOURCE_DIR}/${dir}/*.h" "${GB_SOURCE_DIR}/${dir}/*.hpp" "${GB_SOURCE_DIR}/${dir}/*.cpp")
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${GB_SOURCE_DIR}" ${patterns})
list(SORT files)

function(layer_of out file)
  set(best "")
  set(bestLength 0)
  foreach(entry IN LISTS layerPaths)
    string(FIND "${entry}" "=" eq REVERSE)
    string(SUBSTRING "${entry}" 0 ${eq} path)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${entry}" ${from} -1 layer)
    string(LENGTH "${path}" length)
    if(path MATCHES "/$")
      string(SUBSTRING "${file}" 0 ${length} head)
      set(hit FALSE)
      if(head STREQUAL path)
        set(hit TRUE)
      endif()
    else()
      set(hit FALSE)
      if(file STREQUAL path)
        set(hit TRUE)
      endif()
    endif()
    if(hit AND length GREATER bestLength)
      set(best "${layer}")
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults "")
set(crossingsSeen "")

# Files are numbered; id_<path> and layer_<n>, path_<n>, direct_<n> describe them.
set(count 0)
foreach(file IN LISTS files)
  layer_of(layer "${file}")
  if(layer STREQUAL "")
    list(APPEND faults "${file}: belongs to no layer (give its folder one in cmake/gb_check_layers.cmake)")
  endif()
  set(id_${file} ${count})
  set(path_${count} "${file}")
  set(layer_${count} "${layer}")
  math(EXPR count "${count} + 1")
endforeach()

# Direct includes, resolved as the compiler would: a quoted include beside the
# file first, then from the source root. Headers outside the tree are not ours.
math(EXPR last "${count} - 1")
set(numbers "")
if(count GREATER 0)
  foreach(n RANGE 0 ${last})
    list(APPEND numbers ${n})
  endforeach()
endif()
foreach(n IN LISTS numbers)
  set(file "${path_${n}}")
  set(layer "${layer_${n}}")
  get_filename_component(dir "${file}" DIRECTORY)
  set(direct_${n} "")
  file(STRINGS "${GB_SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    list(FIND hiddenLayers "${layer}" hidden)
    if(hidden GREATER -1 AND header MATCHES "^${thirdParty}")
      list(APPEND faults "${file}: includes ${header}, which only the engine or the desktop may use")
      continue()
    endif()
    set(target "")
    if(quote STREQUAL "\"" AND NOT dir STREQUAL "")
      cmake_path(SET beside NORMALIZE "${dir}/${header}")
      if(DEFINED id_${beside})
        set(target "${beside}")
      endif()
    endif()
    if(target STREQUAL "")
      cmake_path(SET fromRoot NORMALIZE "${header}")
      if(DEFINED id_${fromRoot})
        set(target "${fromRoot}")
      endif()
    endif()
    if(NOT target STREQUAL "")
      list(APPEND direct_${n} ${id_${target}})
    endif()
  endforeach()
endforeach()

# Every file's reach through the includes that are its own to make, so a fault
# is reported once, at the include that makes it, and again for each file that
# reaches it only when the path there is otherwise clean.
set(checked 0)
foreach(n IN LISTS numbers)
  set(file "${path_${n}}")
  set(layer "${layer_${n}}")
  if(layer STREQUAL "")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(seen_${n} ${n})
  set(via_${n} "")
  set(queue ${n})
  list(LENGTH queue waiting)
  while(waiting GREATER 0)
    list(POP_FRONT queue at)
    foreach(next IN LISTS direct_${at})
      if(DEFINED seen_${next} AND seen_${next} EQUAL n)
        continue()
      endif()
      set(seen_${next} ${n})
      set(nextPath "${path_${next}}")
      set(nextLayer "${layer_${next}}")
      if(at EQUAL n)
        set(via_${next} "")
      elseif(via_${at} STREQUAL "")
        set(via_${next} "${path_${at}}")
      else()
        set(via_${next} "${via_${at}} -> ${path_${at}}")
      endif()
      if(NOT at EQUAL n)
        set(atLayer "${layer_${at}}")
        list(FIND allowed_${atLayer} "${nextLayer}" ok)
        if(ok EQUAL -1 AND NOT "${path_${at}} ${nextPath}" IN_LIST knownCrossings)
          continue()
        endif()
      endif()
      list(FIND allowed_${layer} "${nextLayer}" ok)
      if(ok EQUAL -1 AND at EQUAL n AND "${file} ${nextPath}" IN_LIST knownCrossings)
        list(APPEND crossingsSeen "${file} ${nextPath}")
      elseif(ok EQUAL -1)
        if(via_${next} STREQUAL "")
          list(APPEND faults "${file} (${layer}): includes ${nextPath} (${nextLayer})")
        else()
          list(APPEND faults "${file} (${layer}): reaches ${nextPath} (${nextLayer}) through ${via_${next}}")
        endif()
        continue()
      endif()
      list(APPEND queue ${next})
    endforeach()
    list(LENGTH queue waiting)
  endwhile()
endforeach()

# A crossing mended is taken off the list, so the list says what still crosses.
foreach(crossing IN LISTS knownCrossings)
  if(NOT crossing IN_LIST crossingsSeen)
    message(WARNING "known crossing \"${crossing}\" no longer occurs: take it off the list in gb_check_layers.cmake")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "layering broken:\n  ${shown}")
endif()
message(STATUS "layers: ${checked} files checked, no include crosses a layer")
