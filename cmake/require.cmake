# find_package and find_program that, when something is missing, say which Debian package
# brings it, on a line of its own that can be copied as it stands. Macros, so that what
# find_package sets (CURSES_LIBRARIES and the like) is seen by the caller.
macro(quintavo_require_package name debian_package)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR
      "${name} not found. On Debian or Ubuntu, install it with:\n"
      "  sudo apt-get install ${debian_package}\n"
      "(tools/deps test installs everything the build and the tests need)")
  endif()
endmacro()

macro(quintavo_require_program var program debian_package)
  find_program(${var} ${program})
  if(NOT ${var})
    message(FATAL_ERROR
      "${program} not found. On Debian or Ubuntu, install it with:\n"
      "  sudo apt-get install ${debian_package}\n"
      "(tools/deps test installs everything the build and the tests need)")
  endif()
endmacro()

# The same for a library that pkg-config knows: an imported target PkgConfig::<prefix>.
macro(quintavo_require_module prefix module debian_package)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  endif()
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR
      "${module} not found. On Debian or Ubuntu, install it with:\n"
      "  sudo apt-get install ${debian_package}\n"
      "(tools/deps test installs everything the build and the tests need)")
  endif()
endmacro()
