# SPDX-License-Identifier: MIT
# Installing: the register and the owner's tools in bin, the manual pages (compressed, their
# paths from the install prefix), the documentation with the sample item file. The Debian
# package (debian/) is built from these with dh's CMake build system: "make package".
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quintavo quintavo-items quintavo-sales RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every page in doc/, as many as there are.
quintavo_require_program(GZIP gzip gzip)
file(GLOB QUINTAVO_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
set(_man_outputs)
foreach(page IN LISTS QUINTAVO_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${out} -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
            -DCONFIG_FILE=${QUINTAVO_CONFIG_FILE} -DGZIP=${GZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
    COMMENT "Manual page ${name}")
  list(APPEND _man_outputs ${out})
endforeach()
add_custom_target(manpages ALL DEPENDS ${_man_outputs})
install(FILES ${_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The same folders as in the source tree, so the links between the pages hold.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md"
        PATTERN "*.png")
install(FILES demo/ITEMS.DAT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
