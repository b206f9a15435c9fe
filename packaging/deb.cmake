# Debian package (cpack -G DEB): the programs and manual pages under
# /opt/quorvel in the layout of a plain install; the configuration and the
# log live where Debian keeps them, reached through links, so that the
# programs find them next to their bin/ as in any install:
#
#   /opt/quorvel/bin/, share/man/        the programs, the manual pages
#   /opt/quorvel/etc -> /etc/quorvel     quorvel.conf, a conffile
#   /opt/quorvel/log -> /var/log/quorvel group quorvel, setgid
#
# The package's own files go to the component "deb", which a plain
# `cmake --install` leaves out; the plain install's etc/ and log/ (the
# component "tree") are left out of the package in turn.

set(QUORVEL_DEB_PREFIX /opt/quorvel)
set(QUORVEL_DEB_DOC /usr/share/doc/${QUORVEL_PACKAGE_NAME})
set(QUORVEL_DEB_VERSION ${PROJECT_VERSION})
set(deb ${CMAKE_CURRENT_LIST_DIR}/deb)

install(FILES ${PROJECT_SOURCE_DIR}/etc/quorvel.conf.sample
        DESTINATION /etc/quorvel RENAME quorvel.conf
        COMPONENT deb EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION /var/log/quorvel
        COMPONENT deb EXCLUDE_FROM_ALL)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(CREATE_LINK /etc/quorvel \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/etc\" SYMBOLIC)
  file(CREATE_LINK /var/log/quorvel \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/log\" SYMBOLIC)
" COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb}/copyright DESTINATION ${QUORVEL_DEB_DOC}
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb}/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME ${QUORVEL_PACKAGE_NAME}
        COMPONENT deb EXCLUDE_FROM_ALL)

# The changelog, compressed as Debian wants it (gzip -9n: no name, no time).
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "quorvel-ls maintainers <maintainers@quorvel.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
string(TIMESTAMP QUORVEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${deb}/changelog.in ${CMAKE_BINARY_DIR}/deb/changelog @ONLY)
install(CODE "
  execute_process(COMMAND gzip -9nc \"${CMAKE_BINARY_DIR}/deb/changelog\"
                  OUTPUT_FILE \"${CMAKE_BINARY_DIR}/deb/changelog.gz\"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"gzip failed\")
  endif()
  file(INSTALL \"${CMAKE_BINARY_DIR}/deb/changelog.gz\"
       DESTINATION \"${QUORVEL_DEB_DOC}\")
" COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QUORVEL_DEB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORVEL_DEB_PREFIX})
set(CPACK_INSTALL_PREFIX ${QUORVEL_DEB_PREFIX})
# Absolute destinations (/etc, /var/log, /usr/share) land in the
# package's tree, never on the building machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "web-space listing programs of the web-server security plug-in")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tav_apache_ls and tav_iplanet_ls answer the administration console of the
web-server security plug-in: for one virtual host and one path inside its
document root they list, one XML line per entry, what an Apache or iPlanet
web server presents there, with its aliases and pfx2dir mappings.")
# Run-time libraries from the binaries; adduser for the group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${deb}/postinst ${deb}/postrm ${CMAKE_BINARY_DIR}/deb/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${CMAKE_BINARY_DIR}/deb/conffiles "/etc/quorvel/quorvel.conf\n")

include(CPack)
