# SPDX-License-Identifier: MIT
# deb.cmake: the Debian package of the installed tree (cpack -G DEB), which
# lays it out under /usr: /usr/bin/glowfield, /usr/lib/glowfield/, the
# desktop entry, the icons, the manual page and the software-centre entry.
# Its dependencies are the runtime libraries that dpkg-shlibdeps finds the
# program linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glowfield)
set(CPACK_PACKAGE_VENDOR "Glowfield")
set(CPACK_PACKAGE_CONTACT "Glowfield maintainers <maintainers@glowfield.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Glowfield opens one 640x480 window that shows a wooden table, a sliding\n"
  "cube, a bouncing red sphere and a spinning white octahedron, lit per pixel\n"
  "by a white point light and a red, a green and a blue spotlight. Keys switch\n"
  "each light and start and stop each motion, as glowfield(6) lists them. It\n"
  "needs an OpenGL 4.1 driver (Mesa's llvmpipe will do).")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The licence: MIT, in LICENSE; the Homepage field is project()'s.
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

# What Debian asks of every package: its copyright and its changelog. The
# changelog, in Debian's form, points to CHANGELOG.md, which comes along;
# both are compressed without a name or a date, and the entry is dated
# SOURCE_DATE_EPOCH where that is set (scripts/release.sh sets the last
# commit's), so that they come out the same every time.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog
  "${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Glowfield ${PROJECT_VERSION}: what it holds is in CHANGELOG.md.gz beside this file.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
foreach(file IN ITEMS ${CMAKE_BINARY_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${name}.gz DESTINATION share/doc/glowfield)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE (after the title and the copyright line) and set out
# as the form asks: each line indented, an empty one as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(FIND license_lines "Permission is hereby granted, free of charge, to any person obtaining a copy" first)
if(first LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the MIT terms that packaging/copyright.in names")
endif()
list(SUBLIST license_lines ${first} -1 license_lines)
set(license_text "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND license_text " ${line}\n")
endforeach()
string(REGEX REPLACE "\n$" "" license_text "${license_text}")
configure_file(packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION share/doc/glowfield)

include(CPack)
