# The packages (cpack -G DEB, cpack -G RPM) share one layout: the programs
# and manual pages under /opt/quorvel as in a plain install; the
# configuration and the log where the distribution keeps them, reached
# through links, so that the programs find them next to their bin/ as in
# any install; and links on the usual paths, so that the commands and
# their manual pages are found without setting PATH or MANPATH:
#
#   /opt/quorvel/bin/, share/man/          the programs, the manual pages
#   /opt/quorvel/etc -> /etc/quorvel       quorvel.conf, kept on upgrade
#   /opt/quorvel/log -> /var/log/quorvel   group quorvel, setgid
#   /usr/bin/<program>                     -> /opt/quorvel/bin/<program>
#   /usr/share/man/man<n>/<page>.gz        -> /opt/quorvel/share/man/...
#
# A program started through /usr/bin still finds /opt/quorvel: it takes
# its prefix from its real location, links resolved.
#
# What both packages hold goes to the component "package", what one of
# them holds alone to "deb" or "rpm"; a plain `cmake --install` leaves all
# three out, and the plain install's etc/, log/ and manual pages (the
# component "tree") are left out of the packages in turn.

set(QUORVEL_PKG_PREFIX /opt/quorvel)
set(QUORVEL_PKG_DOC /usr/share/doc/${QUORVEL_PACKAGE_NAME})
set(QUORVEL_PKG_STAGE ${CMAKE_BINARY_DIR}/package)
set(packaging ${CMAKE_CURRENT_LIST_DIR})

# quorvel_package_link(LINK TARGET COMPONENT): a symbolic link in the
# package's tree.
function(quorvel_package_link link target component)
  get_filename_component(dir ${link} DIRECTORY)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${dir}\")
    file(CREATE_LINK ${target} \"\$ENV{DESTDIR}${link}\" SYMBOLIC)
  " COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# quorvel_package_gzip(FILE DESTINATION COMPONENT): FILE installed into
# DESTINATION as FILE.gz, compressed as both distributions want manual
# pages and Debian its changelog (gzip -9n: no name, no time, so that a
# rebuild gives the same bytes).
function(quorvel_package_gzip file destination component)
  get_filename_component(name ${file} NAME)
  set(gz ${QUORVEL_PKG_STAGE}/gzip/${name}.gz)
  install(CODE "
    file(MAKE_DIRECTORY \"${QUORVEL_PKG_STAGE}/gzip\")
    execute_process(COMMAND gzip -9nc \"${file}\" OUTPUT_FILE \"${gz}\"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"gzip ${file} failed\")
    endif()
    file(INSTALL \"${gz}\" DESTINATION \"${destination}\")
  " COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# quorvel_package_conf(OUT INSTALL-DIR): the installed sample
# quorvel.conf, with its one active install-dir line naming INSTALL-DIR, the
# web server's place on the package's distribution; the comments above it
# stay, iPlanet's line among them.
function(quorvel_package_conf out install_dir)
  file(READ ${PROJECT_SOURCE_DIR}/etc/quorvel.conf.sample text)
  set(line "\ninstall-dir = [^\n]*")
  string(REGEX MATCHALL "${line}" active "${text}")
  list(LENGTH active count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "etc/quorvel.conf.sample: ${count} active install-dir lines, 1 expected")
  endif()
  string(REGEX REPLACE "${line}" "\ninstall-dir = ${install_dir}" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()

# The commands and their manual pages, from the lists of the programs
# (quorvel_add_program) and of the pages (man/).
get_property(programs GLOBAL PROPERTY QUORVEL_PROGRAMS)
foreach(program ${programs})
  quorvel_package_link(/usr/bin/${program} ${QUORVEL_PKG_PREFIX}/bin/${program} package)
  # CPACK_STRIP_FILES keeps the compilers' notes of themselves; a
  # distribution's own packages go without them.
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}${QUORVEL_PKG_PREFIX}/bin/${program}\"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"strip ${program} failed\")
    endif()
  " COMPONENT package EXCLUDE_FROM_ALL)
endforeach()
get_property(pages GLOBAL PROPERTY QUORVEL_MAN_PAGES)
foreach(page ${pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(dir share/man/man${section})
  quorvel_package_gzip(${page} ${QUORVEL_PKG_PREFIX}/${dir} package)
  quorvel_package_link(/usr/${dir}/${name}.gz ${QUORVEL_PKG_PREFIX}/${dir}/${name}.gz package)
endforeach()

quorvel_package_link(${QUORVEL_PKG_PREFIX}/etc /etc/quorvel package)
quorvel_package_link(${QUORVEL_PKG_PREFIX}/log /var/log/quorvel package)
# Made, not installed: cpack -G RPM would take a directory installed to an
# absolute destination for a configuration file.
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}/var/log/quorvel\")"
        COMPONENT package EXCLUDE_FROM_ALL)
install(FILES ${packaging}/copyright DESTINATION ${QUORVEL_PKG_DOC}
        COMPONENT package EXCLUDE_FROM_ALL)

# The pre-install step of both packages refuses the real etc/ and log/
# directories that an earlier source install left where the links go
# (packaging/prefix-check.sh); each package's script has it in its place.
file(READ ${packaging}/prefix-check.sh QUORVEL_PKG_PREFIX_CHECK)
string(CONFIGURE "${QUORVEL_PKG_PREFIX_CHECK}" QUORVEL_PKG_PREFIX_CHECK @ONLY)

set(CPACK_PACKAGE_NAME ${QUORVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quorvel-ls maintainers <maintainers@quorvel.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUORVEL_PKG_PREFIX})
set(CPACK_INSTALL_PREFIX ${QUORVEL_PKG_PREFIX})
# Absolute destinations (/etc, /var/log, /usr) land in the package's tree,
# never on the building machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "quorvel-ls authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "web-space listing programs of the web-server security plug-in")
set(QUORVEL_PKG_DESCRIPTION
    "tav_apache_ls and tav_iplanet_ls answer the administration console of the
web-server security plug-in: for one virtual host and one path inside its
document root they list, one XML line per entry, what an Apache or iPlanet
web server presents there, with its aliases and pfx2dir mappings.")
set(CPACK_GENERATOR DEB)
# Read by packaging/components.cmake: the components each generator packs,
# and the prefix the programs were built for.
set(CPACK_QUORVEL_COMMON
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_QUORVEL_DEB "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
set(CPACK_QUORVEL_RPM "${CMAKE_BINARY_DIR};${PROJECT_NAME};rpm;/")
set(CPACK_QUORVEL_BUILT_FOR ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${packaging}/components.cmake)

include(${packaging}/deb.cmake)
include(${packaging}/rpm.cmake)
include(CPack)
