# Read by cpack before each generator runs.

# A program that cannot read its own location falls back on the prefix it
# was built for: in a package, that must be the package's.
if(NOT CPACK_QUORVEL_BUILT_FOR STREQUAL CPACK_INSTALL_PREFIX)
  message(FATAL_ERROR "The programs were built for ${CPACK_QUORVEL_BUILT_FOR}, the package "
                      "installs them into ${CPACK_INSTALL_PREFIX}: configure the package build "
                      "with -DCMAKE_INSTALL_PREFIX=${CPACK_INSTALL_PREFIX}.")
endif()

# What each package holds: the programs and the shared layout, and the
# components of that package alone.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_QUORVEL_COMMON} ${CPACK_QUORVEL_DEB})
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_QUORVEL_COMMON} ${CPACK_QUORVEL_RPM})
else()
  message(FATAL_ERROR "quorvel-ls is packaged with cpack -G DEB or -G RPM, not ${CPACK_GENERATOR}")
endif()
