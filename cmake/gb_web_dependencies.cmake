# The web build's libraries: what cmake/gb_dependencies.cmake finds on the desktop, taken from
# the prefix scripts/web builds with emscripten from Debian's sources (GB_WEB_PREFIX), wrapped
# under the same gb:: names so the layers link them exactly as on the desktop.
if(NOT GB_WEB_PREFIX OR NOT EXISTS "${GB_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "GB_WEB_PREFIX must name the libraries scripts/web builds (scripts/web deps prints it)")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${GB_WEB_PREFIX}")
list(PREPEND CMAKE_PREFIX_PATH "${GB_WEB_PREFIX}")

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

function(gb_web_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INCLUDE;LIBS;OPTIONS")
  add_library(${name} INTERFACE)
  foreach(dir IN LISTS arg_INCLUDE)
    target_include_directories(${name} SYSTEM INTERFACE "${GB_WEB_PREFIX}/include/${dir}")
  endforeach()
  foreach(lib IN LISTS arg_LIBS)
    if(NOT EXISTS "${GB_WEB_PREFIX}/lib/lib${lib}.a")
      message(FATAL_ERROR "${GB_WEB_PREFIX}/lib/lib${lib}.a is missing: rebuild with scripts/web deps")
    endif()
    target_link_libraries(${name} INTERFACE "${GB_WEB_PREFIX}/lib/lib${lib}.a")
  endforeach()
  target_compile_options(${name} INTERFACE ${arg_OPTIONS})
endfunction()

# Header-only: copied into the prefix from the desktop's own packages.
gb_web_library(gb_web_json INCLUDE .)
add_library(nlohmann_json::nlohmann_json ALIAS gb_web_json)
gb_web_library(gb_web_glm INCLUDE .)
add_library(glm::glm ALIAS gb_web_glm)
gb_web_library(gb_web_tinygltf INCLUDE .)
target_link_libraries(gb_web_tinygltf INTERFACE nlohmann_json::nlohmann_json)
add_library(gb::tinygltf ALIAS gb_web_tinygltf)

gb_web_library(gb_web_bullet INCLUDE bullet LIBS BulletDynamics BulletCollision LinearMath)
add_library(gb::bullet ALIAS gb_web_bullet)
gb_web_library(gb_web_recast INCLUDE recastnavigation LIBS DetourCrowd Detour Recast)
add_library(gb::recast ALIAS gb_web_recast)
gb_web_library(gb_web_sdl2 INCLUDE SDL2 LIBS SDL2)
add_library(gb::sdl2 ALIAS gb_web_sdl2)
gb_web_library(gb_web_png INCLUDE . LIBS png16 z)
add_library(PNG::PNG ALIAS gb_web_png)
gb_web_library(gb_web_imgui INCLUDE imgui LIBS imgui)
target_compile_definitions(gb_web_imgui INTERFACE IMGUI_IMPL_OPENGL_ES3)
add_library(gb::imgui ALIAS gb_web_imgui)
# The renderer's GL calls come from WebGL 2 through emscripten's GLES 3 headers; a web-only
# epoxy/gl.h (platform/compat/web) answers the renderer's two questions about the context.
add_library(gb_web_gl INTERFACE)
add_library(gb::epoxy ALIAS gb_web_gl)
