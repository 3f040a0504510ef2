# The Controls page as a player sees it in the window: the menu scene as shipped with the page
# opened, on a store where Jump was rebound to E, which Lean right keeps too. The frame is saved
# under GB_WORK as a PPM to look at when the look changes; the checks read the colours where the
# title, a plain binding, the two rows in conflict and the word that says so must show.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_SOURCE_DIR=<source> -DGB_WORK=<folder> -P controls_screenshot.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/gb_window_env.cmake")
gb_require_vars(controls_screenshot.cmake GB_EXE GB_XVFB_RUN GB_SOURCE_DIR GB_WORK)
set(width 1280)
set(height 720)
file(REMOVE_RECURSE "${GB_WORK}")

set(root "${GB_WORK}/data")
gb_scene_data("${root}")
gb_replace_in_file(controls "${root}/scenes/prefabs/settings_controls.json"
  "{\"name\": \"page\", \"layer\": 5, \"active\": false" "{\"name\": \"page\", \"layer\": 5, \"active\": true")

set(prefs "${GB_WORK}/controls.prefs.json")
file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": { \"PolicyAgreed\": 1 },\n  \"floats\": {},\n  \"texts\": { \"settings.key.jump\": \"e\" }\n}\n")
gb_window_shot(controls "${GB_WORK}/controls.ppm" 120 --data "${root}" --prefs "${prefs}" --scene 0 --quit-after 2)
if(gb_shot_out MATCHES "warning|settings: ")
  message(FATAL_ERROR "controls: the stored binding was not taken as it stands\n${gb_shot_out}")
endif()

function(expect what value low high)
  if(value LESS low OR value GREATER high)
    message(FATAL_ERROR "controls: ${what} is ${value}, expected ${low}..${high}; see ${GB_WORK}/controls.ppm")
  endif()
endfunction()
# The largest of `measure` (sum, or red: r minus the larger of g and b) in a box.
function(most out measure x0 y0 x1 y1)
  gb_ppm_most(best "${GB_WORK}/controls.ppm" ${measure} ${x0} ${y0} ${x1} ${y1})
  set(${out} ${best} PARENT_SCOPE)
endfunction()

most(title sum 560 40 720 46)
expect("the title's brightest (r+g+b)" ${title} 450 765)
# Jump's key and Lean right's key are tinted and say "Conflict"; Reload's are as they were.
most(jumpKey red 380 368 420 382)
expect("Jump's key, red over green and blue" ${jumpKey} 100 255)
most(leanKey red 380 512 420 526)
expect("Lean right's key, red over green and blue" ${leanKey} 100 255)
most(jumpWord red 1100 368 1170 382)
expect("Jump's \"Conflict\", red over green and blue" ${jumpWord} 60 255)
most(leanWord red 1100 512 1170 526)
expect("Lean right's \"Conflict\", red over green and blue" ${leanWord} 60 255)
most(reloadKey red 380 332 420 346)
expect("Reload's key, red over green and blue" ${reloadKey} -255 20)
most(reloadWord sum 1100 332 1170 346)
expect("beside Reload, nothing but the ground (r+g+b)" ${reloadWord} 0 90)
most(reloadText sum 430 332 460 346)
expect("Reload's \"R\" (r+g+b)" ${reloadText} 600 765)
