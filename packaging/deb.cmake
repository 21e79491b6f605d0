# SPDX-License-Identifier: MIT
# deb.cmake: the Debian package of the installed tree (cpack -G DEB), which
# lays it out under /usr: /usr/bin/glowfield, /usr/lib/glowfield/, the
# desktop entry and the icons. Its dependencies are the runtime libraries
# that dpkg-shlibdeps finds the program linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glowfield)
set(CPACK_PACKAGE_VENDOR "Glowfield")
set(CPACK_PACKAGE_CONTACT "Glowfield maintainers <maintainers@glowfield.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-light Phong shading demo in OpenGL 4.1")
set(CPACK_PACKAGE_DESCRIPTION
  "Glowfield opens one 640x480 window that shows a wooden table, a sliding\n"
  "cube, a bouncing red sphere and a spinning white octahedron, lit per pixel\n"
  "by a white point light and a red, a green and a blue spotlight. The keys\n"
  "V, B and N start and stop the motions, 0 to 3 switch the lights, Esc\n"
  "closes the window. It needs an OpenGL 4.1 driver (Mesa's llvmpipe will do).")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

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
install(FILES packaging/copyright DESTINATION share/doc/glowfield)

include(CPack)
