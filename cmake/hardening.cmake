# The hardening Debian builds its packages with (dpkg-buildflags): stack protector,
# FORTIFY_SOURCE, format-string checks, position-independent executables, read-only relocations
# bound at start. In Release builds, the ones that are packaged; -Werror holds with them.
include(CheckPIESupported)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # A compiler's own FORTIFY_SOURCE default gives way to Debian's level.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
