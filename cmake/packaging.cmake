# Installing and packaging: the register and quintavo-items in bin, the manual pages, the
# documentation with the sample item file; "make package" wraps them in a Debian package.
include(GNUInstallDirs)

install(TARGETS quintavo quintavo-items quintavo-sales RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/quintavo.1 doc/quintavo-items.1 doc/quintavo-sales.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The same folders as in the source tree, so the links between the pages hold.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")
install(FILES demo/ITEMS.DAT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quintavo.example")

include(CPack)
