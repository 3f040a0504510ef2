# The committed world under scenes/world is what scripts/make_world writes today: nobody edited
# the output by hand, and nobody changed the generator without re-running it.
#
#   cmake -DGB_PYTHON=<python3> -DGB_SOURCE_DIR=<tree> -DGB_WORK=<folder> -P world_generated.cmake

file(REMOVE_RECURSE "${GB_WORK}")
execute_process(COMMAND "${GB_PYTHON}" "${GB_SOURCE_DIR}/scripts/make_world" "${GB_WORK}"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scripts/make_world failed:\n${err}")
endif()
file(GLOB made RELATIVE "${GB_WORK}" "${GB_WORK}/*.json")
file(GLOB kept RELATIVE "${GB_SOURCE_DIR}/scenes/world" "${GB_SOURCE_DIR}/scenes/world/*.json")
if(NOT made STREQUAL kept)
  message(FATAL_ERROR "scenes/world holds ${kept} but scripts/make_world writes ${made}")
endif()
foreach(name IN LISTS made)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${GB_WORK}/${name}" "${GB_SOURCE_DIR}/scenes/world/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "scenes/world/${name} is not what scripts/make_world writes; run scripts/make_world")
  endif()
endforeach()
