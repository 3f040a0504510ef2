find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(glm REQUIRED)

# Older glm packages export a bare `glm` target; the code links `glm::glm` either way.
if(NOT TARGET glm::glm)
  if(TARGET glm)
    add_library(glm::glm ALIAS glm)
  else()
    message(FATAL_ERROR "glm was found but provides neither glm::glm nor glm")
  endif()
endif()

if(GB_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(GB_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Collision (Bullet), navigation (Recast/Detour) and the audio device (SDL2)
# are part of the engine; the desktop window adds ImGui and epoxy (OpenGL).
# Each is wrapped as gb::<name>.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GB_BULLET REQUIRED IMPORTED_TARGET bullet)
add_library(gb::bullet ALIAS PkgConfig::GB_BULLET)

pkg_check_modules(GB_IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(gb::imgui ALIAS PkgConfig::GB_IMGUI)

pkg_check_modules(GB_EPOXY REQUIRED IMPORTED_TARGET epoxy)
add_library(gb::epoxy ALIAS PkgConfig::GB_EPOXY)

find_package(SDL2 CONFIG REQUIRED)
add_library(gb::sdl2 ALIAS SDL2::SDL2)

# Debian ships Recast/Detour without a CMake or pkg-config file.
find_path(GB_RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation)
find_library(GB_RECAST_LIBRARY Recast)
find_library(GB_DETOUR_LIBRARY Detour)
find_library(GB_DETOUR_CROWD_LIBRARY DetourCrowd)
mark_as_advanced(GB_RECAST_INCLUDE_DIR GB_RECAST_LIBRARY GB_DETOUR_LIBRARY GB_DETOUR_CROWD_LIBRARY)
if(NOT (GB_RECAST_INCLUDE_DIR AND GB_RECAST_LIBRARY AND GB_DETOUR_LIBRARY AND GB_DETOUR_CROWD_LIBRARY))
  message(FATAL_ERROR "Recast/Detour/DetourCrowd not found (Debian: librecast-dev); scripts/setup installs it")
endif()
add_library(gb_recast INTERFACE)
target_include_directories(gb_recast SYSTEM INTERFACE "${GB_RECAST_INCLUDE_DIR}")
target_link_libraries(gb_recast INTERFACE
    "${GB_DETOUR_CROWD_LIBRARY}" "${GB_DETOUR_LIBRARY}" "${GB_RECAST_LIBRARY}")
add_library(gb::recast ALIAS gb_recast)

# glTF models: tinygltf is header-only here, its implementation compiled into the engine
# (gltf_reader.cpp) so fuzzing instruments it and the web build needs no library of it.
find_path(GB_TINYGLTF_INCLUDE_DIR tiny_gltf.h)
mark_as_advanced(GB_TINYGLTF_INCLUDE_DIR)
if(NOT GB_TINYGLTF_INCLUDE_DIR)
  message(FATAL_ERROR "tiny_gltf.h not found (Debian: libtinygltf-dev); scripts/setup installs it")
endif()
add_library(gb_tinygltf INTERFACE)
target_include_directories(gb_tinygltf SYSTEM INTERFACE "${GB_TINYGLTF_INCLUDE_DIR}")
target_link_libraries(gb_tinygltf INTERFACE nlohmann_json::nlohmann_json)
add_library(gb::tinygltf ALIAS gb_tinygltf)
