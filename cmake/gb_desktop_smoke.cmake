# Starts the game in a window on a virtual X server, lets it boot to the main
# menu, has it save its last frame and quit, then checks the run and the image:
# exit code 0, the menu scene loaded, a PPM of the window's size that shows
# more than a flat fill.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_WORK=<folder> -P gb_desktop_smoke.cmake
#
# Optional: -DGB_QUIT_AFTER=<seconds> (default 6; the splash alone takes 2.5),
# -DGB_MIN_COLOURS=<n> distinct colours the sampled rows must show (default 8).

foreach(var IN ITEMS GB_EXE GB_XVFB_RUN GB_WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "gb_desktop_smoke.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED GB_QUIT_AFTER)
  set(GB_QUIT_AFTER 6)
endif()
if(NOT DEFINED GB_MIN_COLOURS)
  set(GB_MIN_COLOURS 8)
endif()
set(width 1280)
set(height 720)

# A store that has agreed to the privacy policy: the boot scene then moves on
# to the splash by itself, and the splash to the menu.
file(REMOVE_RECURSE "${GB_WORK}")
file(MAKE_DIRECTORY "${GB_WORK}")
set(prefs "${GB_WORK}/prefs.json")
set(shot "${GB_WORK}/shot.ppm")
file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": { \"PolicyAgreed\": 1 },\n  \"floats\": {},\n  \"texts\": {}\n}\n")

include("${CMAKE_CURRENT_LIST_DIR}/gb_window_env.cmake")

set(command "${GB_XVFB_RUN}" -a -s "-screen 0 ${width}x${height}x24"
    "${GB_EXE}" --prefs "${prefs}" --window ${width}x${height}
    --quit-after ${GB_QUIT_AFTER} --screenshot "${shot}")
list(JOIN command " " shown)
message(STATUS "${shown}")

# Generous, but a display server that never comes up fails here, not at the
# test's own timeout.
math(EXPR limit "${GB_QUIT_AFTER} + 90")
execute_process(COMMAND ${command}
  WORKING_DIRECTORY "${GB_WORK}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT ${limit})
message(STATUS "standard output:\n${out}")
message(STATUS "standard error:\n${err}")

if(NOT "${result}" STREQUAL "0")
  message(FATAL_ERROR "the desktop run ended with '${result}', expected exit 0")
endif()
if(NOT out MATCHES "(^|\n)scene: 0 MainMenu\n")
  message(FATAL_ERROR "the desktop run never reached the main menu (no \"scene: 0 MainMenu\" line)")
endif()
if(NOT EXISTS "${shot}")
  message(FATAL_ERROR "no screenshot was written to ${shot}")
endif()

# The header is ASCII: "P6", width, height, maximum value, one whitespace byte each.
file(READ "${shot}" headHex LIMIT 32 HEX)
set(header "")
set(tokens 0)
set(inToken FALSE)
set(headerBytes 0)
string(LENGTH "${headHex}" hexLength)
set(offset 0)
while(offset LESS hexLength AND tokens LESS 4)
  string(SUBSTRING "${headHex}" ${offset} 2 byteHex)
  math(EXPR byte "0x${byteHex}")
  math(EXPR offset "${offset} + 2")
  math(EXPR headerBytes "${headerBytes} + 1")
  if(byte EQUAL 32 OR byte EQUAL 10 OR byte EQUAL 13 OR byte EQUAL 9)
    if(inToken)
      math(EXPR tokens "${tokens} + 1")
      string(APPEND header " ")
    endif()
    set(inToken FALSE)
  elseif(byte GREATER 32 AND byte LESS 127)
    string(ASCII ${byte} char)
    string(APPEND header "${char}")
    set(inToken TRUE)
  else()
    break()
  endif()
endwhile()
if(NOT header MATCHES "^P6 ([0-9]+) ([0-9]+) 255 $")
  message(FATAL_ERROR "the screenshot is not a binary 8-bit PPM (header '${header}')")
endif()
if(NOT CMAKE_MATCH_1 EQUAL width OR NOT CMAKE_MATCH_2 EQUAL height)
  message(FATAL_ERROR "the screenshot is ${CMAKE_MATCH_1}x${CMAKE_MATCH_2}, expected ${width}x${height}")
endif()
file(SIZE "${shot}" size)
math(EXPR expectedSize "${headerBytes} + ${width} * ${height} * 3")
if(NOT size EQUAL expectedSize)
  message(FATAL_ERROR "the screenshot holds ${size} bytes, expected ${expectedSize}")
endif()

# Whole rows spread over the image, so thin things like text are seen too.
set(colours "")
math(EXPR rowBytes "${width} * 3")
foreach(step RANGE 0 35)
  math(EXPR row "(${step} * ${height}) / 36 + ${height} / 72")
  math(EXPR at "${headerBytes} + ${row} * ${rowBytes}")
  file(READ "${shot}" rowHex OFFSET ${at} LIMIT ${rowBytes} HEX)
  string(REGEX MATCHALL "......" pixels "${rowHex}")
  list(REMOVE_DUPLICATES pixels)
  list(APPEND colours ${pixels})
  list(REMOVE_DUPLICATES colours)
endforeach()
list(LENGTH colours distinct)
message(STATUS "the sampled rows show ${distinct} distinct colours")
if(distinct LESS GB_MIN_COLOURS)
  message(FATAL_ERROR "the screenshot looks blank: ${distinct} distinct colours in the sampled rows, "
                      "expected at least ${GB_MIN_COLOURS}")
endif()
