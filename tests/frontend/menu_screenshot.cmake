# Opens the menu scene in a window on a virtual X server twice and checks what shows: once as a
# fresh start (the main panel: the Play button's blue at its place) and once as the return from
# a completed level ("levelselection" 1: the loadout panel with the pistol's picture drawn
# where Play was). Each run saves its last frame as a PPM under GB_WORK, to look at when a
# layout changes.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_WORK=<folder> -P menu_screenshot.cmake

foreach(var IN ITEMS GB_EXE GB_XVFB_RUN GB_WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "menu_screenshot.cmake needs -D${var}=...")
  endif()
endforeach()
set(width 1280)
set(height 720)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/gb_window_env.cmake")

file(REMOVE_RECURSE "${GB_WORK}")
file(MAKE_DIRECTORY "${GB_WORK}")

# Runs the window on the menu scene with the given store integers and leaves the frame in
# <name>.ppm; sets <name>_offset to where the pixels start.
function(shoot name ints)
  set(prefs "${GB_WORK}/${name}.prefs.json")
  set(shot "${GB_WORK}/${name}.ppm")
  file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": { ${ints} },\n  \"floats\": {},\n  \"texts\": {}\n}\n")
  set(command "${GB_XVFB_RUN}" -a -s "-screen 0 ${width}x${height}x24"
      "${GB_EXE}" --prefs "${prefs}" --window ${width}x${height} --scene 0
      --quit-after 2 --screenshot "${shot}")
  list(JOIN command " " shown)
  message(STATUS "${shown}")
  execute_process(COMMAND ${command} WORKING_DIRECTORY "${GB_WORK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 90)
  if(NOT "${result}" STREQUAL "0")
    message(FATAL_ERROR "${name}: the window run ended with '${result}'\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "(^|\n)scene: 0 MainMenu\n")
    message(FATAL_ERROR "${name}: the menu scene never loaded\n${out}\n${err}")
  endif()
  if(NOT EXISTS "${shot}")
    message(FATAL_ERROR "${name}: no screenshot was written")
  endif()
  # "P6 <w> <h> 255" and one whitespace byte: the header of the window's size is this long.
  string(LENGTH "P6\n${width} ${height}\n255\n" headerBytes)
  file(READ "${shot}" head LIMIT ${headerBytes})
  if(NOT head MATCHES "^P6[ \n]${width}[ \n]${height}[ \n]255[ \n]$")
    message(FATAL_ERROR "${name}: the screenshot is not a ${width}x${height} binary PPM")
  endif()
  set(${name}_offset ${headerBytes} PARENT_SCOPE)
endfunction()

# Fails unless the pixel at (x, y) of the screenshot is within 8 of the colour r g b.
function(expect_pixel name offset what x y r g b)
  math(EXPR at "${offset} + (${y} * ${width} + ${x}) * 3")
  file(READ "${GB_WORK}/${name}.ppm" hex OFFSET ${at} LIMIT 3 HEX)
  set(got "")
  foreach(i RANGE 0 2)
    math(EXPR start "${i} * 2")
    string(SUBSTRING "${hex}" ${start} 2 byteHex)
    math(EXPR byte "0x${byteHex}")
    list(APPEND got ${byte})
  endforeach()
  set(want ${r} ${g} ${b})
  foreach(i RANGE 0 2)
    list(GET got ${i} have)
    list(GET want ${i} expected)
    math(EXPR diff "${have} - ${expected}")
    if(diff LESS -8 OR diff GREATER 8)
      message(FATAL_ERROR "${name}: ${what} at (${x}, ${y}) shows ${got}, expected about ${want}; "
                          "see ${GB_WORK}/${name}.ppm")
    endif()
  endforeach()
  message(STATUS "${name}: ${what} at (${x}, ${y}) shows ${got}")
endfunction()

shoot(menu "\"PolicyAgreed\": 1")
expect_pixel(menu ${menu_offset} "the Play button" 540 300 46 107 199)
expect_pixel(menu ${menu_offset} "the background" 100 360 20 26 36)

shoot(loadout "\"PolicyAgreed\": 1, \"levelselection\": 1, \"totallevels\": 4")
# The pistol's slide, in the sprite's own metal grey, and the frame showing around the picture.
expect_pixel(loadout ${loadout_offset} "the weapon picture" 650 262 58 63 71)
expect_pixel(loadout ${loadout_offset} "the frame beside the weapon" 540 300 107 120 140)
expect_pixel(loadout ${loadout_offset} "the Select button" 880 626 46 107 199)
