# The hardening Debian builds its packages with (dpkg-buildflags): stack protector,
# FORTIFY_SOURCE, format-string checks, position-independent executables, read-only relocations
# bound at start; and the two its next release adds, stack clash protection and control-flow
# protection (IBT and shadow stack). In Release builds; -Werror holds with them.
include(CheckPIESupported)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  # A compiler's own FORTIFY_SOURCE default gives way to Debian's level.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
