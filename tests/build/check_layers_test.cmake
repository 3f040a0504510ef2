# The layer check on small trees: a clean one passes, and each crossing it is
# there to catch fails the check with the line that names it.
#
#   cmake -DGB_CHECK=<cmake/gb_check_layers.cmake> -DGB_WORK=<scratch folder> -P check_layers_test.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var GB_CHECK GB_WORK)
  if(NOT DEFINED ${var} OR ${var} STREQUAL "")
    message(FATAL_ERROR "check_layers_test.cmake needs -D${var}=...")
  endif()
endforeach()

# write(TREE FILE [INCLUDE...]): a source that includes each INCLUDE; one in
# <...> goes in angle brackets, anything else in quotes.
function(write tree file)
  set(text "")
  foreach(include IN LISTS ARGN)
    if(include MATCHES "^<")
      string(APPEND text "#include ${include}\n")
    else()
      string(APPEND text "#include \"${include}\"\n")
    endif()
  endforeach()
  file(WRITE "${GB_WORK}/${tree}/${file}" "${text}")
endfunction()

# A tree that keeps every rule, one file or two per layer.
function(cleanTree tree)
  file(REMOVE_RECURSE "${GB_WORK}/${tree}")
  write(${tree} platform/engine.h platform/engine/api/core.h)
  write(${tree} platform/engine/api/core.h)
  write(${tree} platform/engine/runtime.h platform/engine.h)
  write(${tree} platform/engine/runtime.cpp platform/engine/runtime.h <SDL2/SDL.h>)
  write(${tree} platform/shooter_kit.h platform/engine.h)
  write(${tree} platform/kit/walker.cpp platform/shooter_kit.h)
  write(${tree} services/prefs_user.h platform/engine.h)
  write(${tree} mission/manager.h services/prefs_user.h platform/shooter_kit.h)
  write(${tree} npc/brain.h mission/manager.h)
  write(${tree} frontend/menu.h mission/manager.h)
  write(${tree} presentation/cut.h frontend/menu.h)
  write(${tree} app/runner.h platform/engine.h)
  write(${tree} app/runner.cpp app/runner.h npc/brain.h presentation/cut.h)
  write(${tree} app/desktop/window.cpp app/runner.h platform/shooter_kit.h <SDL2/SDL.h>)
  write(${tree} app/main.cpp app/desktop/window.h app/runner.h)
  write(${tree} app/desktop/window.h)
  write(${tree} tests/fixtures/trace.h platform/engine.h)
  write(${tree} tests/engine/runtime_test.cpp platform/engine/runtime.h ../fixtures/trace.h)
  write(${tree} tests/kit/walker_test.cpp platform/shooter_kit.h tests/fixtures/trace.h)
  write(${tree} tests/mission/fixtures/scene.h mission/manager.h)
  write(${tree} tests/mission/manager_test.cpp fixtures/scene.h frontend/menu.h)
  write(${tree} tests/presentation/cut_test.cpp presentation/cut.h tests/mission/fixtures/scene.h app/runner.h)
  write(${tree} bench/crowd_bench.cpp npc/brain.h platform/engine/runtime.h)
endfunction()

# Each case: a name, the file it writes over the clean tree and its includes,
# then "--" and the line the check must print (empty: the check passes).
set(cases
  "clean|||"
  "kit reads a mission header|platform/kit/walker.cpp|platform/shooter_kit.h,mission/manager.h|platform/kit/walker.cpp (kit): includes mission/manager.h (mission)"
  "engine reads the kit|platform/engine/runtime.h|platform/shooter_kit.h|platform/engine/runtime.h (engine-internal): includes platform/shooter_kit.h (kit)"
  "mission reads an npc header|mission/manager.h|npc/brain.h|mission/manager.h (mission): includes npc/brain.h (npc)"
  "mission reads one by a path beside it|mission/manager.cpp|../frontend/menu.h|mission/manager.cpp (mission): includes frontend/menu.h (frontend)"
  "npc reads presentation|npc/brain.cpp|npc/brain.h,<presentation/cut.h>|npc/brain.cpp (npc): includes presentation/cut.h (presentation)"
  "services reads mission|services/prefs_user.h|mission/manager.h|services/prefs_user.h (services): includes mission/manager.h (mission)"
  "the game reads the runner|frontend/menu.h|app/runner.h|frontend/menu.h (frontend): includes app/runner.h (app)"
  "the runner reads the window|app/runner.cpp|app/desktop/window.h|app/runner.cpp (app): includes app/desktop/window.h (desktop)"
  "the window reads the game|app/desktop/window.cpp|npc/brain.h|app/desktop/window.cpp (desktop): includes npc/brain.h (npc)"
  "the window reaches the game through the runner|app/runner.h|mission/manager.h|app/desktop/window.cpp (desktop): reaches mission/manager.h (mission) through app/runner.h"
  "the game reads an engine-internal header|mission/manager.h|platform/engine/runtime.h|mission/manager.h (mission): includes platform/engine/runtime.h (engine-internal)"
  "the kit reads SDL|platform/kit/walker.cpp|<SDL2/SDL.h>|platform/kit/walker.cpp: includes SDL2/SDL.h, which only the engine or the desktop may use"
  "the game reads a test fixture|mission/manager.h|tests/mission/fixtures/scene.h|mission/manager.h (mission): includes tests/mission/fixtures/scene.h (game-tests)"
  "a kit test reads the game|tests/kit/walker_test.cpp|mission/manager.h|tests/kit/walker_test.cpp (kit-tests): includes mission/manager.h (mission)"
  "a folder with no layer|tests/newfolder/thing_test.cpp|platform/engine.h|tests/newfolder/thing_test.cpp: belongs to no layer")

set(failed "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 includes)
  list(GET parts 3 expected)
  string(REPLACE "," ";" includes "${includes}")
  set(tree "case${index}")
  math(EXPR index "${index} + 1")
  cleanTree(${tree})
  if(NOT file STREQUAL "")
    write(${tree} ${file} ${includes})
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DGB_SOURCE_DIR=${GB_WORK}/${tree}" "-DGB_KNOWN_CROSSINGS=" -P "${GB_CHECK}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(expected STREQUAL "")
    if(NOT code EQUAL 0)
      list(APPEND failed "${name}: the check failed on a clean tree:\n${err}")
    endif()
  elseif(code EQUAL 0)
    list(APPEND failed "${name}: the check passed; it should have said: ${expected}")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failed "${name}: expected \"${expected}\" in:\n${err}")
    endif()
  endif()
endforeach()

# A known crossing lets its file reach that one header, not what the header includes.
cleanTree(narrow)
write(narrow npc/brain.h mission/manager.h)
write(narrow app/desktop/window.cpp npc/brain.h)
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DGB_SOURCE_DIR=${GB_WORK}/narrow"
    "-DGB_KNOWN_CROSSINGS=app/desktop/window.cpp npc/brain.h" -P "${GB_CHECK}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
string(FIND "${said}" "app/desktop/window.cpp (desktop): reaches mission/manager.h (mission) through npc/brain.h" at)
string(FIND "${said}" "includes npc/brain.h" direct)
if(code EQUAL 0 OR at EQUAL -1 OR NOT direct EQUAL -1)
  list(APPEND failed "a known crossing reached past its header, or was not let through:\n${err}")
endif()

# A crossing that no longer occurs is named, so the list does not outlive the mend.
cleanTree(mended)
execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DGB_SOURCE_DIR=${GB_WORK}/mended"
    "-DGB_KNOWN_CROSSINGS=app/desktop/window.cpp npc/brain.h" -P "${GB_CHECK}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
string(FIND "${said}" "known crossing \"app/desktop/window.cpp npc/brain.h\" no longer occurs" at)
if(NOT code EQUAL 0 OR at EQUAL -1)
  list(APPEND failed "a mended crossing was not named, or failed the check:\n${err}")
endif()

if(failed)
  list(JOIN failed "\n" shown)
  message(FATAL_ERROR "${shown}")
endif()
list(LENGTH cases total)
message(STATUS "layer check: ${total} trees and two known crossings judged as expected")
