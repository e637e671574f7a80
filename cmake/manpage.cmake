# One manual page as installed: the paths its source gives for the /usr prefix changed to the
# configured ones, then compressed as Debian wants it (gzip -9n: no name, no time stamp).
#   cmake -DIN=doc/x.1 -DOUT=man/x.1.gz -DDOCDIR=... -DCONFIG_FILE=... -DGZIP=... -P manpage.cmake
file(READ "${IN}" page)
string(REPLACE "/usr/share/doc/quintavo" "${DOCDIR}" page "${page}")
string(REPLACE "/etc/quintavo.conf" "${CONFIG_FILE}" page "${page}")
get_filename_component(name "${IN}" NAME)
set(plain "${OUT}.plain")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND "${GZIP}" -9n -c "${plain}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
file(REMOVE "${plain}")
if(failed)
  message(FATAL_ERROR "gzip ${name}: ${failed}")
endif()
