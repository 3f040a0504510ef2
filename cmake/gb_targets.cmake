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

# gb_add_component(<name> SOURCES <files...> LINK <targets...> WHOLE <gb libs...>
#                  PRIVATE <targets...>)
# A STATIC library when it has sources, otherwise an INTERFACE target that
# only forwards its LINK and WHOLE links, so a folder set with no code yet
# still builds. PRIVATE targets lend their include folders and definitions to
# this library's own sources only; their libraries are still linked into
# whatever links this one.
function(gb_add_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;WHOLE;PRIVATE")
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
    target_link_libraries(${name} PRIVATE ${arg_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
    foreach(lib IN LISTS arg_PRIVATE)
      target_link_libraries(${name} INTERFACE "$<LINK_ONLY:${lib}>")
    endforeach()
  endif()
  target_link_libraries(${name} ${scope} ${arg_LINK})
  foreach(lib IN LISTS arg_WHOLE)
    gb_whole_link_item(item ${lib})
    target_link_libraries(${name} ${scope} "${item}")
  endforeach()
endfunction()

# gb_link_whole(<executable> <gb lib>): links a layer and everything below it
# with all their objects kept.
function(gb_link_whole target lib)
  gb_whole_link_item(item ${lib})
  target_link_libraries(${target} PRIVATE "${item}")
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

# gb_precompile(<target> PRIVATE <headers...> | REUSE_FROM <target>): parses the given headers
# once for the target instead of once per source, or uses another target's (GB_PCH, on by
# default). Sources named *_header.cpp check that a header compiles on its own, so they always
# start from nothing.
function(gb_precompile target)
  get_target_property(type ${target} TYPE)
  if(NOT GB_PCH OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_precompile_headers(${target} ${ARGN})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "_header\\.cpp$")
      set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
