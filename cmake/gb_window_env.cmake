# The environment every window test runs the game in, included by the scripts that start it
# under xvfb-run (the desktop smoke, render, menu, settings, controls and level screenshot
# tests), and what they share: the checks of their -D arguments, a copy of the shipped scenes to
# change, one window run that leaves its frame as a binary PPM of width x height (the caller's
# variables), and reading that frame's pixels. The environment:
# - the X server Xvfb provides, whatever session runs the test, and no sound out of a test run;
# - under the sanitizer build the leak checker off for the window run: D-Bus (SDL's session bus)
#   and Mesa keep allocations to the end of the process, and the full stacks needed to tell them
#   from ours make llvmpipe too slow to finish. Every other sanitizer test still checks the
#   engine and game for leaks.
set(ENV{SDL_VIDEODRIVER} x11)
set(ENV{SDL_AUDIODRIVER} dummy)
unset(ENV{WAYLAND_DISPLAY})
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")

# Fails unless each named variable was given to `script` with -D.
function(gb_require_vars script)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${script} needs -D${var}=...")
    endif()
  endforeach()
endfunction()

# Sets <out> to the length of the header of a binary PPM of width x height: "P6", the size and
# the largest value, one whitespace byte after each.
function(gb_ppm_header_bytes out)
  string(LENGTH "P6\n${width} ${height}\n255\n" bytes)
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

# Makes `root` a data folder of the project's scenes as shipped (a copy, free to change) beside
# links to its assets and configuration.
function(gb_scene_data root)
  file(MAKE_DIRECTORY "${root}")
  file(COPY "${GB_SOURCE_DIR}/scenes" DESTINATION "${root}")
  file(CREATE_LINK "${GB_SOURCE_DIR}/assets" "${root}/assets" SYMBOLIC)
  file(CREATE_LINK "${GB_SOURCE_DIR}/config" "${root}/config" SYMBOLIC)
endfunction()

# Replaces `from` by `to` in `file` (a copied scene); fails, naming `name`, when the file no
# longer holds `from`, so a test never shoots a scene its change missed.
function(gb_replace_in_file name file from to)
  file(READ "${file}" text)
  string(FIND "${text}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${name}: ${file} no longer holds '${from}'; update this test")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE "${file}" "${text}")
endfunction()

# Runs the game in a window of width x height on the virtual X server, with `args` before its
# own --window and --screenshot <shot>, for at most `timeout` seconds. Fails when the run ends
# with anything but 0, prints an "error: " line or leaves no binary PPM of the window's size.
# Sets gb_shot_out and gb_shot_err to what the run printed.
function(gb_window_shot name shot timeout)
  set(command "${GB_XVFB_RUN}" -a -s "-screen 0 ${width}x${height}x24"
      "${GB_EXE}" ${ARGN} --window ${width}x${height} --screenshot "${shot}")
  list(JOIN command " " shown)
  message(STATUS "${shown}")
  execute_process(COMMAND ${command} WORKING_DIRECTORY "${GB_WORK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${timeout})
  if(NOT "${result}" STREQUAL "0")
    message(FATAL_ERROR "${name}: the window run ended with '${result}'\n${out}\n${err}")
  endif()
  if(out MATCHES "(^|\n)error: " OR err MATCHES "(^|\n)error: ")
    message(FATAL_ERROR "${name}: the run reported an error\n${out}\n${err}")
  endif()
  if(NOT EXISTS "${shot}")
    message(FATAL_ERROR "${name}: no screenshot was written\n${out}\n${err}")
  endif()
  gb_ppm_header_bytes(headerBytes)
  file(READ "${shot}" head LIMIT ${headerBytes})
  if(NOT head MATCHES "^P6[ \n]${width}[ \n]${height}[ \n]255[ \n]$")
    message(FATAL_ERROR "${name}: the screenshot is not a ${width}x${height} binary PPM")
  endif()
  set(gb_shot_out "${out}" PARENT_SCOPE)
  set(gb_shot_err "${err}" PARENT_SCOPE)
endfunction()

# Sets <out> to the `count` pixels of row y from x on of the width x height PPM `file`, one
# "rrggbb" hex word a pixel.
function(gb_ppm_row out file x y count)
  gb_ppm_header_bytes(headerBytes)
  math(EXPR at "${headerBytes} + (${y} * ${width} + ${x}) * 3")
  math(EXPR bytes "${count} * 3")
  file(READ "${file}" hex OFFSET ${at} LIMIT ${bytes} HEX)
  string(REGEX MATCHALL "......" pixels "${hex}")
  set(${out} "${pixels}" PARENT_SCOPE)
endfunction()

# Sets <out> to "r;g;b" of pixel (x, y) of the PPM `file`.
function(gb_ppm_rgb out file x y)
  gb_ppm_row(pixels "${file}" ${x} ${y} 1)
  set(rgb "")
  foreach(start IN ITEMS 0 2 4)
    string(SUBSTRING "${pixels}" ${start} 2 byteHex)
    math(EXPR byte "0x${byteHex}")
    list(APPEND rgb ${byte})
  endforeach()
  set(${out} "${rgb}" PARENT_SCOPE)
endfunction()

# Sets <out> to the largest `measure` over the box x0..x1, y0..y1 (both ends in) of the PPM
# `file`: "sum" is r + g + b, "red" is red minus the larger of green and blue.
function(gb_ppm_most out file measure x0 y0 x1 y1)
  math(EXPR count "${x1} - ${x0} + 1")
  set(best -1000)
  foreach(row RANGE ${y0} ${y1})
    gb_ppm_row(pixels "${file}" ${x0} ${row} ${count})
    foreach(p IN LISTS pixels)
      string(SUBSTRING "${p}" 0 2 r)
      string(SUBSTRING "${p}" 2 2 g)
      string(SUBSTRING "${p}" 4 2 b)
      if(measure STREQUAL "red")
        set(other 0x${g})
        if(0x${b} GREATER 0x${g})
          set(other 0x${b})
        endif()
        math(EXPR value "0x${r} - ${other}")
      else()
        math(EXPR value "0x${r} + 0x${g} + 0x${b}")
      endif()
      if(value GREATER best)
        set(best ${value})
      endif()
    endforeach()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()
