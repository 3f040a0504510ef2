# Runs one play script headless against a fresh prefs file and checks the exit
# code. A first line "# exit: N" makes N the expected code, so a play can
# assert that a failing expectation really fails the run.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_SCRIPT=<file.play> -DGB_PREFS=<prefs file> -P gb_run_play.cmake

foreach(var IN ITEMS GB_EXE GB_SCRIPT GB_PREFS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "gb_run_play.cmake needs -D${var}=...")
  endif()
endforeach()

if(NOT EXISTS "${GB_SCRIPT}")
  message(FATAL_ERROR "play script not found: ${GB_SCRIPT}")
endif()

file(READ "${GB_SCRIPT}" head LIMIT 512)
string(REGEX MATCH "^[^\n]*" firstLine "${head}")
set(expected 0)
if(firstLine MATCHES "^#[ \t]*exit:[ \t]*([0-9]+)[ \t\r]*$")
  set(expected "${CMAKE_MATCH_1}")
endif()

file(REMOVE "${GB_PREFS}")
get_filename_component(prefsDir "${GB_PREFS}" DIRECTORY)
file(MAKE_DIRECTORY "${prefsDir}")

set(command "${GB_EXE}" --headless --script "${GB_SCRIPT}" --prefs "${GB_PREFS}")
list(JOIN command " " shown)
message(STATUS "${shown}  (expecting exit ${expected})")

execute_process(COMMAND ${command} RESULT_VARIABLE result)

if(NOT "${result}" STREQUAL "${expected}")
  message(FATAL_ERROR "play ${GB_SCRIPT} ended with '${result}', expected exit ${expected}")
endif()
