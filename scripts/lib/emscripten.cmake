# SPDX-License-Identifier: MIT
# emscripten.cmake: CMake toolchain for the page (the web and web-debug
# presets): Emscripten's own toolchain file, wherever this Emscripten keeps
# it (Debian's /usr/share/emscripten, an emsdk, Homebrew's), found from em++
# on the PATH, so the presets name no installation.
if(NOT GLOWFIELD_EMSCRIPTEN_ROOT)
  find_program(glowfield_em_config NAMES em-config em-config.py)
  if(glowfield_em_config)
    execute_process(COMMAND "${glowfield_em_config}" EMSCRIPTEN_ROOT
      OUTPUT_VARIABLE root OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND EXISTS "${root}/cmake/Modules/Platform/Emscripten.cmake")
      set(GLOWFIELD_EMSCRIPTEN_ROOT "${root}")
    endif()
  endif()
  # Without em-config: the folder em++ really lives in.
  if(NOT GLOWFIELD_EMSCRIPTEN_ROOT)
    find_program(glowfield_empp NAMES em++)
    if(glowfield_empp)
      get_filename_component(real "${glowfield_empp}" REALPATH)
      get_filename_component(root "${real}" DIRECTORY)
      if(EXISTS "${root}/cmake/Modules/Platform/Emscripten.cmake")
        set(GLOWFIELD_EMSCRIPTEN_ROOT "${root}")
      endif()
    endif()
  endif()
  if(NOT GLOWFIELD_EMSCRIPTEN_ROOT)
    message(FATAL_ERROR "Emscripten not found: no em-config or em++ on the PATH leads to its "
      "cmake/Modules/Platform/Emscripten.cmake (bash scripts/web.sh installs Debian's)")
  endif()
  # Kept for the try-compiles, which read this file again in folders of their own.
  set(GLOWFIELD_EMSCRIPTEN_ROOT "${GLOWFIELD_EMSCRIPTEN_ROOT}" CACHE PATH "Emscripten's folder" FORCE)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLOWFIELD_EMSCRIPTEN_ROOT)
endif()
include("${GLOWFIELD_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
