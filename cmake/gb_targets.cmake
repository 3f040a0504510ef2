# Every component registers itself from a static initialiser in its own .cpp,
# and nothing references those objects, so a plain archive link would drop
# them. Libraries therefore always reach an executable whole-archived.

# Sets OUT to how a target must be linked so all its objects are kept.
function(gb_whole_link_item out lib)
  get_target_property(type ${lib} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set(${out} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>" PARENT_SCOPE)
  else()
    set(${out} "${lib}" PARENT_SCOPE)
  endif()
endfunction()

# gb_add_component(<name> SOURCES <files...> LINK <targets...> WHOLE <gb libs...>)
# A STATIC library when it has sources, otherwise an INTERFACE target that
# only forwards its links, so a folder set with no code yet still builds.
function(gb_add_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;WHOLE")
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${name} ${scope} ${arg_LINK})
  foreach(lib IN LISTS arg_WHOLE)
    gb_whole_link_item(item ${lib})
    target_link_libraries(${name} ${scope} "${item}")
  endforeach()
endfunction()

# gb_glob_sources(<out> <dir>...): every .cpp below the given folders.
function(gb_glob_sources out)
  set(patterns "")
  foreach(dir IN LISTS ARGN)
    list(APPEND patterns "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
