# Installs the units with ExecStart naming the installed program, and the sysusers.d and
# tmpfiles.d files. Under the prefix /usr (the Debian package) the units go where Debian keeps a
# package's units, /lib/systemd/system; under any other prefix, into its lib/systemd/system,
# which systemd reads for /usr/local too.

if(IS_ABSOLUTE "${ALDORAN_BINDIR}")
  set(aldoran_program "${ALDORAN_BINDIR}/aldoran")
else()
  set(aldoran_program "${CMAKE_INSTALL_PREFIX}/${ALDORAN_BINDIR}/aldoran")
endif()
configure_file("${ALDORAN_SERVICE_SOURCE}/aldoran@.service.in" "${ALDORAN_SERVICE_BINARY}/aldoran@.service"
  @ONLY)

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir "/lib/systemd/system")
else()
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE
  FILES "${ALDORAN_SERVICE_SOURCE}/aldoran.socket" "${ALDORAN_SERVICE_BINARY}/aldoran@.service")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/sysusers.d" TYPE FILE
  FILES "${ALDORAN_SERVICE_SOURCE}/aldoran.sysusers" RENAME aldoran.conf)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d" TYPE FILE
  FILES "${ALDORAN_SERVICE_SOURCE}/aldoran.tmpfiles" RENAME aldoran.conf)
