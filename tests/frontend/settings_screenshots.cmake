# The settings panel, an interstitial ad, a caption and the touch layout editor as a player sees
# them in the window, each over the menu scene as shipped with one change: the panel opened, a
# ShowAd object, a voice line that loops, or the editor open (its first control picked). Each run saves its frame under GB_WORK as a PPM, to look at when the look
# changes; the checks read a few colours where each thing must show.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_SOURCE_DIR=<source> -DGB_WORK=<folder> -P settings_screenshots.cmake

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/gb_window_env.cmake")
gb_require_vars(settings_screenshots.cmake GB_EXE GB_XVFB_RUN GB_SOURCE_DIR GB_WORK)
set(width 1280)
set(height 720)
file(REMOVE_RECURSE "${GB_WORK}")

# A data folder of the project's scenes, changed as `what` says, beside its assets and configuration.
function(data name what)
  set(root "${GB_WORK}/${name}")
  gb_scene_data("${root}")
  if(what STREQUAL "panel")
    set(file "${root}/scenes/prefabs/settings.json")
    set(from "{\"name\": \"panel\", \"layer\": 5, \"active\": false")
    set(to "{\"name\": \"panel\", \"layer\": 5, \"active\": true")
  elseif(what STREQUAL "touch")
    set(file "${root}/scenes/prefabs/touch_layout_editor.json")
    set(from "\"name\": \"touchLayout\",\n  \"layer\": 5,\n  \"active\": false,")
    set(to "\"name\": \"touchLayout\",\n  \"layer\": 5,\n  \"active\": true,")
  else()
    set(file "${root}/scenes/main_menu.json")
    set(from "{\"prefab\": \"settings\", \"name\": \"Settings\"},")
    if(what STREQUAL "ad")
      set(to "${from} {\"name\": \"ShowAd\", \"components\": [{\"type\": \"ShowAd\"}]},")
    else()
      set(to "${from} {\"name\": \"Speaker\", \"components\": [{\"type\": \"AudioSource\", \"clip\": \"sounds/voices/companion_joke_1.wav\", \"loop\": true}]},")
    endif()
  endif()
  gb_replace_in_file(${name} "${file}" "${from}" "${to}")
endfunction()

# Runs the window on `scene` for `seconds` and leaves the frame in <name>.ppm; sets `out` to
# what it printed.
function(shoot name scene seconds)
  set(prefs "${GB_WORK}/${name}.prefs.json")
  file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": { \"PolicyAgreed\": 1 },\n  \"floats\": {},\n  \"texts\": {}\n}\n")
  gb_window_shot(${name} "${GB_WORK}/${name}.ppm" 120
      --data "${GB_WORK}/${name}" --prefs "${prefs}" --scene ${scene} --quit-after ${seconds})
  set(out "${gb_shot_out}" PARENT_SCOPE)
endfunction()

# Sets <out> to r + g + b of pixel (x, y) of <name>.ppm, and <out>_rgb to "r;g;b".
function(pixel out name x y)
  gb_ppm_rgb(rgb "${GB_WORK}/${name}.ppm" ${x} ${y})
  list(GET rgb 0 r)
  list(GET rgb 1 g)
  list(GET rgb 2 b)
  math(EXPR sum "${r} + ${g} + ${b}")
  set(${out} ${sum} PARENT_SCOPE)
  set(${out}_rgb "${rgb}" PARENT_SCOPE)
endfunction()

# Sets <out> to the largest r + g + b along row y from x0 to x1.
function(brightest out name y x0 x1)
  gb_ppm_most(best "${GB_WORK}/${name}.ppm" sum ${x0} ${y} ${x1} ${y})
  set(${out} ${best} PARENT_SCOPE)
endfunction()

function(expect name what value low high)
  if(value LESS low OR value GREATER high)
    message(FATAL_ERROR "${name}: ${what} is ${value}, expected ${low}..${high}; see ${GB_WORK}/${name}.ppm")
  endif()
endfunction()

# The panel covers the menu: where Play's blue was, its dark ground; its title and a row's value
# (the master volume's yellow "100%") show.
data(panel panel)
shoot(panel 0 2)
pixel(ground panel 640 310)
expect(panel "the panel's ground where Play was (r+g+b, ${ground_rgb})" ${ground} 60 90)
brightest(title panel 62 560 720)
expect(panel "the title's brightest" ${title} 450 765)
brightest(value panel 134 440 515)
expect(panel "the master volume's value" ${value} 450 765)

# The interstitial covers the menu from its start, its frame where Play was; the banner is asked for.
data(ad ad)
shoot(ad 3 4.5)
if(NOT out MATCHES "ad: show interstitial\n")
  message(FATAL_ERROR "ad: no interstitial was asked for\n${out}")
endif()
pixel(frame ad 640 300)
expect(ad "the ad's frame where Play was (r+g+b, ${frame_rgb})" ${frame} 150 175)
brightest(title ad 188 480 800)
expect(ad "the \"Advertisement\" title's brightest" ${title} 450 765)

# The caption's box and its white text at the bottom, over the menu's ground.
data(caption caption)
shoot(caption 0 2)
pixel(box caption 250 620)
expect(caption "the caption box (r+g+b, ${box_rgb})" ${box} 0 40)
brightest(text caption 643 260 1020)
expect(caption "the caption's brightest" ${text} 700 765)

# The editor over the dimmed menu: the toolbar's title at the top, the dark backdrop where Play
# was, the fire button's red bottom right, and the picked move stick lit yellow bottom left.
data(touch touch)
shoot(touch 0 2)
brightest(title touch 46 215 395)
expect(touch "the toolbar title's brightest" ${title} 450 765)
pixel(ground touch 520 330)
expect(touch "the backdrop where Play was (r+g+b, ${ground_rgb})" ${ground} 0 120)
pixel(fire touch 1110 560)
list(GET fire_rgb 0 r)
list(GET fire_rgb 1 g)
math(EXPR reddish "${r} - ${g}")
expect(touch "the fire button's red over green (${fire_rgb})" ${reddish} 40 255)
pixel(stick touch 180 540)
list(GET stick_rgb 0 r)
list(GET stick_rgb 2 b)
math(EXPR yellowish "${r} - ${b}")
expect(touch "the picked stick's yellow (${stick_rgb})" ${yellowish} 40 255)
