# Debian package (cpack -G DEB), in the layout of packaging/package.cmake:
# quorvel.conf naming Debian's Apache server root, a conffile; the group
# quorvel and the log's owner set by the postinst; the changelog and the
# lintian override Debian wants.

set(deb ${packaging}/deb)
set(deb_stage ${QUORVEL_PKG_STAGE}/deb)

quorvel_package_conf(${deb_stage}/quorvel.conf /etc/apache2)
install(FILES ${deb_stage}/quorvel.conf DESTINATION /etc/quorvel
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb}/lintian-overrides
        DESTINATION /usr/share/lintian/overrides RENAME ${QUORVEL_PACKAGE_NAME}
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT}
    CACHE STRING "Maintainer field of the Debian package")
string(TIMESTAMP QUORVEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${deb}/changelog.in ${deb_stage}/changelog @ONLY)
quorvel_package_gzip(${deb_stage}/changelog ${QUORVEL_PKG_DOC} deb)

configure_file(${deb}/preinst.in ${deb_stage}/preinst @ONLY)
file(WRITE ${deb_stage}/conffiles "/etc/quorvel/quorvel.conf\n")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION ${QUORVEL_PKG_DESCRIPTION})
# Run-time libraries from the binaries; adduser for the group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${deb_stage}/preinst ${deb}/postinst ${deb}/postrm ${deb_stage}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
