# find_package and find_program that, when something is missing, say in one line which Debian
# package brings it, on a line of its own that can be copied as it stands.
macro(quintavo_require_package name debian_package)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR
      "${name} not found. On Debian or Ubuntu, install it with:\n"
      "  sudo apt-get install ${debian_package}\n"
      "(tools/deps test installs everything the build and the tests need)")
  endif()
endmacro()

function(quintavo_require_program var program debian_package)
  find_program(${var} ${program})
  if(NOT ${var})
    message(FATAL_ERROR
      "${program} not found. On Debian or Ubuntu, install it with:\n"
      "  sudo apt-get install ${debian_package}\n"
      "(tools/deps test installs everything the build and the tests need)")
  endif()
endfunction()
