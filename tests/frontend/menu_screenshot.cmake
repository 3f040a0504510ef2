# Opens the menu scene in a window on a virtual X server twice and checks what shows: once as a
# fresh start (the main panel: the Play button's blue at its place) and once as the return from
# a completed level ("levelselection" 1: the loadout panel with the pistol's picture drawn
# where Play was). Each run saves its last frame as a PPM under GB_WORK, to look at when a
# layout changes.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_WORK=<folder> -P menu_screenshot.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/gb_window_env.cmake")
gb_require_vars(menu_screenshot.cmake GB_EXE GB_XVFB_RUN GB_WORK)
set(width 1280)
set(height 720)

file(REMOVE_RECURSE "${GB_WORK}")
file(MAKE_DIRECTORY "${GB_WORK}")

# Runs the window on the menu scene with the given store integers and leaves the frame in
# <name>.ppm.
function(shoot name ints)
  set(prefs "${GB_WORK}/${name}.prefs.json")
  file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": { ${ints} },\n  \"floats\": {},\n  \"texts\": {}\n}\n")
  gb_window_shot(${name} "${GB_WORK}/${name}.ppm" 90 --prefs "${prefs}" --scene 0 --quit-after 2)
  if(NOT gb_shot_out MATCHES "(^|\n)scene: 0 MainMenu\n")
    message(FATAL_ERROR "${name}: the menu scene never loaded\n${gb_shot_out}\n${gb_shot_err}")
  endif()
endfunction()

# Fails unless the pixel at (x, y) of the screenshot is within 8 of the colour r g b.
function(expect_pixel name what x y r g b)
  gb_ppm_rgb(got "${GB_WORK}/${name}.ppm" ${x} ${y})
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
expect_pixel(menu "the Play button" 540 300 46 107 199)
expect_pixel(menu "the background" 100 360 20 26 36)

shoot(loadout "\"PolicyAgreed\": 1, \"levelselection\": 1, \"totallevels\": 4")
# The pistol's slide, in the sprite's own metal grey, and the frame showing around the picture.
expect_pixel(loadout "the weapon picture" 650 262 58 63 71)
expect_pixel(loadout "the frame beside the weapon" 540 300 107 120 140)
expect_pixel(loadout "the Select button" 880 626 46 107 199)
