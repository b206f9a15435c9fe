# RPM package for RHEL and its kin and Fedora (cpack -G RPM), in the layout
# of packaging/package.cmake: quorvel.conf naming the distribution's Apache
# server root, %config(noreplace); the group quorvel made in %pre, before
# the log directory that belongs to it is laid down.

set(rpm ${packaging}/rpm)
set(rpm_stage ${QUORVEL_PKG_STAGE}/rpm)

quorvel_package_conf(${rpm_stage}/quorvel.conf /etc/httpd)
install(FILES ${rpm_stage}/quorvel.conf DESTINATION /etc/quorvel
        COMPONENT rpm EXCLUDE_FROM_ALL)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-Proprietary")
set(CPACK_RPM_PACKAGE_SUMMARY
    "Web-space listing programs of the web-server security plug-in")
set(CPACK_RPM_PACKAGE_DESCRIPTION ${QUORVEL_PKG_DESCRIPTION})
set(CPACK_RPM_PACKAGE_GROUP Applications/System)
configure_file(${rpm}/pre.in ${rpm_stage}/pre @ONLY)
string(TIMESTAMP QUORVEL_RPM_DATE "%a %b %d %Y" UTC)
configure_file(${rpm}/changelog.in ${rpm_stage}/changelog @ONLY)

# Run-time libraries from the binaries; the tools of the scripts.
set(CPACK_RPM_PACKAGE_AUTOREQ yes)
set(CPACK_RPM_PACKAGE_AUTOPROV yes)
set(CPACK_RPM_PACKAGE_REQUIRES_PRE shadow-utils)
set(CPACK_RPM_PACKAGE_REQUIRES_POST coreutils)
set(CPACK_RPM_PRE_INSTALL_SCRIPT_FILE ${rpm_stage}/pre)
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${rpm}/post)
set(CPACK_RPM_CHANGELOG_FILE ${rpm_stage}/changelog)
# The builder's own %packager, where set, names who built it.
set(CPACK_RPM_SPEC_MORE_DEFINE "%{!?packager:%define packager ${CPACK_PACKAGE_CONTACT}}")
set(CPACK_RPM_USER_FILELIST
    "%config(noreplace) /etc/quorvel/quorvel.conf"
    "%license ${QUORVEL_PKG_DOC}/copyright"
    "%attr(2775,root,quorvel) %dir /var/log/quorvel")
# Directories of the system: not the package's to own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /opt /var /var/log /usr/share/man /usr/share/man/man1 /usr/share/man/man5)
