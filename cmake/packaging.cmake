# SPDX-License-Identifier: MIT
# Installing and packaging: the register and the owner's tools in bin, the manual pages
# (compressed, their paths from the install prefix), the documentation with the sample item
# file, the license; "make package" wraps them in a Debian package that lintian passes.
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
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")
install(FILES demo/ITEMS.DAT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian's copyright file (machine-readable, MIT) and its changelog, compressed.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(QUINTAVO_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog.Debian -c >
          ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  COMMENT "changelog.Debian.gz")
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quintavo)

set(CPACK_PACKAGE_NAME quintavo)
set(CPACK_PACKAGE_VENDOR "Corvantis Inc.")
set(CPACK_PACKAGE_CONTACT "Quintavo maintainers <quintavo@corvantis.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cash register for the shop counter on an 80x25 text screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Quintavo rings up sales by product code, looks up prices and pages through\n\
the inventory on an emulated 80x25 DOS text console, with framed boxes,\n\
single key presses and speaker tones. It reads its goods from ITEMS.DAT in\n\
the current folder; quintavo-items checks that file and builds it from CSV.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quintavo)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The package holds what was configured: its paths are the ones compiled into the register
# and written into the manual pages ("make package" configures with the /usr prefix).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quintavo.example")

include(CPack)
