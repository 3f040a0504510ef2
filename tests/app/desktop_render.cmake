# The window's pictures of a fixed stage (tests/app/fixtures/render), as a player sees them:
# the guard shows its uniform's colour where it stands, the pistol is in hand at the lower
# right, the trigger volume in front of the wall is not drawn in normal play, the frame
# kept right after a shot shows a muzzle flash where the still frame shows none, and the HUD
# shows health, ammunition, the hit marker and the damage arc, at 1280x720 and at phone size. Each run saves
# its frame as a PPM under GB_WORK, to look at when a check fails or the look changes.
#
#   cmake -DGB_EXE=<gatebreak> -DGB_XVFB_RUN=<xvfb-run> -DGB_SOURCE_DIR=<source> -DGB_WORK=<folder> -P desktop_render.cmake
#
# The stage's camera is fixed (eye at 1.7 m looking along +z, 60 degrees tall, 1280x720), so
# the places sampled below are where the stage's pieces project.

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/gb_window_env.cmake")
gb_require_vars(desktop_render.cmake GB_EXE GB_XVFB_RUN GB_SOURCE_DIR GB_WORK)
set(width 1280)
set(height 720)

# A data folder of the fixture's scenes and clip beside the project's prefabs and assets.
file(REMOVE_RECURSE "${GB_WORK}")
set(fixture "${GB_SOURCE_DIR}/tests/app/fixtures/render")
set(data "${GB_WORK}/data")
file(MAKE_DIRECTORY "${data}/scenes/prefabs" "${data}/assets")
file(GLOB scenes "${fixture}/scenes/*.json")
file(COPY ${scenes} DESTINATION "${data}/scenes")
file(GLOB prefabs "${GB_SOURCE_DIR}/scenes/prefabs/*.json" "${fixture}/scenes/prefabs/*.json")
file(COPY ${prefabs} DESTINATION "${data}/scenes/prefabs")
file(GLOB assets LIST_DIRECTORIES true "${GB_SOURCE_DIR}/assets/*")
foreach(entry IN LISTS assets)
  get_filename_component(name "${entry}" NAME)
  if(NOT name STREQUAL "animations")
    file(CREATE_LINK "${entry}" "${data}/assets/${name}" SYMBOLIC)
  endif()
endforeach()
file(COPY "${fixture}/animations" DESTINATION "${data}/assets")

# Runs the window on build index `scene` of the fixture and leaves the frame in <name>.ppm.
function(shoot name scene)
  set(prefs "${GB_WORK}/${name}.prefs.json")
  file(WRITE "${prefs}" "{\n  \"version\": 1,\n  \"ints\": {},\n  \"floats\": {},\n  \"texts\": {}\n}\n")
  gb_window_shot(${name} "${GB_WORK}/${name}.ppm" 120
      --data "${data}" --prefs "${prefs}" --scene ${scene} --quit-after 3)
  if(gb_shot_err MATCHES "UI font")
    message(FATAL_ERROR "${name}: the window did not take the UI's typeface\n${gb_shot_err}")
  endif()
endfunction()

# Sets <out> to "r;g;b" of pixel (x, y) of <name>.ppm.
function(pixel out name x y)
  gb_ppm_rgb(rgb "${GB_WORK}/${name}.ppm" ${x} ${y})
  set(${out} "${rgb}" PARENT_SCOPE)
endfunction()

# Sets <out> to the largest r + g + b in the square of half side `reach` round (x, y).
function(brightest out name x y reach)
  math(EXPR x0 "${x} - ${reach}")
  math(EXPR y0 "${y} - ${reach}")
  math(EXPR x1 "${x} + ${reach}")
  math(EXPR y1 "${y} + ${reach}")
  gb_ppm_most(best "${GB_WORK}/${name}.ppm" sum ${x0} ${y0} ${x1} ${y1})
  set(${out} ${best} PARENT_SCOPE)
endfunction()

function(fail name what)
  message(FATAL_ERROR "${name}: ${what}; see ${GB_WORK}/${name}.ppm")
endfunction()

shoot(still 0)
shoot(fire 1)

# The guard, 8 m ahead and 1.5 m to the left, in its blue uniform at chest height; the red
# wall behind it would show there without it.
pixel(chest still 523 405)
list(GET chest 0 r)
list(GET chest 2 b)
math(EXPR blueOverRed "${b} - ${r}")
message(STATUS "the guard's chest shows ${chest}")
if(blueOverRed LESS 30)
  fail(still "the guard's chest at (523, 405) shows ${chest}, not its blue uniform")
endif()

# The pistol's grip at the lower right, dark against the lighter street round it.
pixel(grip still 950 620)
pixel(street still 300 620)
list(GET grip 0 gripRed)
list(GET street 0 streetRed)
math(EXPR darker "${streetRed} - ${gripRed}")
message(STATUS "the pistol's grip shows ${grip}, the street beside it ${street}")
if(darker LESS 25)
  fail(still "no pistol in hand: (950, 620) shows ${grip}, the street at (300, 620) ${street}")
endif()

# The trigger volume spans (2..4, 0.5..2.5) m in front of the wall: what shows there is the
# wall itself, the same red as the wall above the volume.
pixel(inTrigger still 778 369)
pixel(overTrigger still 700 300)
foreach(i RANGE 0 2)
  list(GET inTrigger ${i} a)
  list(GET overTrigger ${i} b)
  math(EXPR diff "${a} - ${b}")
  if(diff LESS -10 OR diff GREATER 10)
    fail(still "the trigger volume shows: (778, 369) is ${inTrigger}, the wall above it ${overTrigger}")
  endif()
endforeach()
message(STATUS "where the trigger volume stands the wall shows ${inTrigger}, as above it (${overTrigger})")

# The muzzle of the pistol in hand: near white in the frame after a shot, metal and street
# in the frame that follows none.
brightest(flash fire 855 480 40)
brightest(noFlash still 855 480 40)
message(STATUS "round the muzzle the brightest pixel sums to ${flash} after a shot, ${noFlash} without")
if(flash LESS 690)
  fail(fire "no muzzle flash after a shot: the brightest pixel round (855, 480) sums to ${flash}")
endif()
if(noFlash GREATER 600)
  fail(still "a flash without a shot: the brightest pixel round (855, 480) sums to ${noFlash}")
endif()

# Sets <out> to the largest of red minus the larger of green and blue round (x, y), as brightest does.
function(reddest out name x y reach)
  math(EXPR x0 "${x} - ${reach}")
  math(EXPR y0 "${y} - ${reach}")
  math(EXPR x1 "${x} + ${reach}")
  math(EXPR y1 "${y} + ${reach}")
  gb_ppm_most(best "${GB_WORK}/${name}.ppm" red ${x0} ${y0} ${x1} ${y1})
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The HUD (tests/app/fixtures/render/scenes/render_hud.json): the player, hurt to about 60 of
# 100, keeps hitting a guard ahead while a gunman ahead on the right keeps hitting the player.
# Places are the HUD prefab's reference layout (1080 high) at the window's scale.
# Green in the filled part of the health bar at the lower left, none past the fill.
function(checkHealthBar name filledX emptyX y)
  pixel(filled ${name} ${filledX} ${y})
  pixel(empty ${name} ${emptyX} ${y})
  list(GET filled 0 r)
  list(GET filled 1 g)
  list(GET filled 2 b)
  message(STATUS "${name}: the health bar shows ${filled} where filled, ${empty} past the fill")
  math(EXPR greenOverRed "${g} - ${r}")
  math(EXPR greenOverBlue "${g} - ${b}")
  if(greenOverRed LESS 60 OR greenOverBlue LESS 60)
    fail(${name} "no green health bar at (${filledX}, ${y}): ${filled}")
  endif()
  list(GET empty 0 r)
  list(GET empty 1 g)
  math(EXPR greenOverRed "${g} - ${r}")
  if(greenOverRed GREATER 30)
    fail(${name} "the health bar is full at (${emptyX}, ${y}): ${empty}")
  endif()
endfunction()

shoot(hud 2)
checkHealthBar(hud 130 340 699)
# The magazine's count in white figures on the dark plate at the lower right.
brightest(rounds hud 1140 699 12)
brightest(plate hud 940 712 3)
message(STATUS "hud: the magazine's figures reach ${rounds}, the plate beside them ${plate}")
if(rounds LESS 700 OR plate GREATER 360)
  fail(hud "no ammunition figures on a dark plate at (1140, 699): ${rounds} against ${plate}")
endif()
# The hit marker's arm on the crosshair's upper right diagonal, where the crosshair has none and
# the still frame shows the wall.
brightest(marker hud 656 344 4)
brightest(noMarker still 656 344 4)
message(STATUS "hud: the hit marker's arm reaches ${marker}, the still frame there ${noMarker}")
if(marker LESS 600 OR noMarker GREATER 500)
  fail(hud "no hit marker at (656, 344): ${marker} (the still frame ${noMarker})")
endif()
# The front arc of the damage cue above the crosshair, red against the sky.
reddest(arc hud 640 199 3)
reddest(sky still 640 199 3)
message(STATUS "hud: the front damage arc leads with red by ${arc}, the sky there by ${sky}")
if(arc LESS 80 OR sky GREATER 20)
  fail(hud "no damage arc at (640, 199): red leads by ${arc} (the sky by ${sky})")
endif()

# At phone size the same HUD, smaller, in the same corners.
set(width 844)
set(height 390)
shoot(hud_phone 2)
checkHealthBar(hud_phone 70 185 379)
brightest(rounds hud_phone 770 379 6)
message(STATUS "hud_phone: the magazine's figures reach ${rounds}")
if(rounds LESS 650)
  fail(hud_phone "no ammunition figures at (770, 379): ${rounds}")
endif()
