# SPDX-License-Identifier: MIT
# lab/imgui.cmake: Dear ImGui with its GLFW and OpenGL 3 back ends, for the
# lighting lab, as the target glowfield_imgui. Built from the source tree that
# GLOWFIELD_IMGUI_SOURCE names (imgui.cpp and backends/ in it; the Windows build
# and the page); otherwise the system's library (pkg-config imgui, Debian's
# libimgui-dev), with its back ends compiled from the package's examples when
# the library does not hold them. No release is asked for: the lab uses what
# every release since 1.86 offers.
set(GLOWFIELD_IMGUI_SOURCE "" CACHE PATH "A source tree of Dear ImGui to build it from (imgui.cpp and backends/)")

if(GLOWFIELD_IMGUI_SOURCE)
  set(imgui_dir "${GLOWFIELD_IMGUI_SOURCE}")
  add_library(glowfield_imgui STATIC
    "${imgui_dir}/imgui.cpp" "${imgui_dir}/imgui_draw.cpp" "${imgui_dir}/imgui_tables.cpp"
    "${imgui_dir}/imgui_widgets.cpp"
    "${imgui_dir}/backends/imgui_impl_glfw.cpp" "${imgui_dir}/backends/imgui_impl_opengl3.cpp")
  target_include_directories(glowfield_imgui SYSTEM PUBLIC "${imgui_dir}" "${imgui_dir}/backends")
  if(EMSCRIPTEN)
    # WebGL 2: GLSL ES 3.00, not the WebGL 1 its back end assumes there.
    target_compile_definitions(glowfield_imgui PUBLIC IMGUI_IMPL_OPENGL_ES3)
    # The page's start-up compiles all of its WebAssembly: ImGui built for
    # size, without its metrics window, keeps that short.
    target_compile_definitions(glowfield_imgui PUBLIC IMGUI_DISABLE_METRICS_WINDOW)
    target_compile_options(glowfield_imgui PRIVATE -Os)
  else()
    target_link_libraries(glowfield_imgui PUBLIC glfw OpenGL::GL ${CMAKE_DL_LIBS})
  endif()
  # Its code, not ours: its warnings are its own.
  target_compile_options(glowfield_imgui PRIVATE -w)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# A static library: what its back ends call comes after it on the link line.
set_property(TARGET PkgConfig::IMGUI APPEND PROPERTY INTERFACE_LINK_LIBRARIES glfw OpenGL::GL ${CMAKE_DL_LIBS})
find_path(GLOWFIELD_IMGUI_BACKENDS imgui_impl_glfw.h HINTS ${IMGUI_INCLUDE_DIRS} PATH_SUFFIXES backends
  DOC "Where the headers of ImGui's back ends are" REQUIRED)

# Debian 12's libimgui.a holds every back end; a library without them gets
# the two the lab needs from the sources the package ships with its examples.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES "${GLOWFIELD_IMGUI_BACKENDS}")
set(CMAKE_REQUIRED_LIBRARIES PkgConfig::IMGUI)
check_cxx_source_compiles([[
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
int main() { ImGui_ImplGlfw_NewFrame(); ImGui_ImplOpenGL3_NewFrame(); return 0; }
]] GLOWFIELD_IMGUI_LIBRARY_HAS_BACKENDS)
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_LIBRARIES)

if(GLOWFIELD_IMGUI_LIBRARY_HAS_BACKENDS)
  add_library(glowfield_imgui INTERFACE)
  set(imgui_use INTERFACE)
else()
  find_path(GLOWFIELD_IMGUI_BACKEND_SOURCES imgui_impl_glfw.cpp
    HINTS "${GLOWFIELD_IMGUI_BACKENDS}"
    PATHS /usr/share/doc/libimgui-dev/examples/backends /usr/share/imgui/backends
    DOC "Where the sources of ImGui's GLFW and OpenGL 3 back ends are" REQUIRED)
  message(STATUS "ImGui's library has no GLFW or OpenGL 3 back end: built from ${GLOWFIELD_IMGUI_BACKEND_SOURCES}")
  add_library(glowfield_imgui STATIC "${GLOWFIELD_IMGUI_BACKEND_SOURCES}/imgui_impl_glfw.cpp"
    "${GLOWFIELD_IMGUI_BACKEND_SOURCES}/imgui_impl_opengl3.cpp")
  target_compile_options(glowfield_imgui PRIVATE -w)
  set(imgui_use PUBLIC)
endif()
target_include_directories(glowfield_imgui SYSTEM ${imgui_use} "${GLOWFIELD_IMGUI_BACKENDS}")
target_link_libraries(glowfield_imgui ${imgui_use} PkgConfig::IMGUI)
