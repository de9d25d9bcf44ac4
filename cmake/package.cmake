# Installing (cmake --install build --prefix P) and the Debian package
# (cd build && cpack -G DEB). The places follow the Filesystem Hierarchy Standard:
#
#   P/bin/quarn, quarn-setup, quarn-db, quarn-help     the programs
#   P/libexec/quarn/PKUNZIP.EXE ...                    the helper programs, which only
#                                                      Quarn runs
#   P/share/quarn/QUARN.HLP, QUSETUP.HLP               the help files (drive Z:)
#   P/share/man/man1/*.1.gz                            the manual pages
#   P/share/doc/quarn/                                 README, the user documentation
#
# The installed program finds the help files and helpers from its own place
# (platform/dos/program_layout.h). Tests, benchmarks and fuzz targets are not
# installed.

install(TARGETS quarn quarn-setup quarn-db quarn-help RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS helper_pkunzip helper_pkunpak helper_lha helper_arj helper_scan helper_2rex
        RUNTIME DESTINATION ${QUARN_INSTALL_HELPERDIR})
install(FILES ${PROJECT_BINARY_DIR}/bin/QUARN.HLP ${PROJECT_BINARY_DIR}/bin/QUSETUP.HLP
        DESTINATION ${QUARN_INSTALL_DATADIR})
install(FILES ${QUARN_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/install.md docs/drives.md docs/headless.md docs/helpers.md
              docs/machine.md docs/quarn-db.md docs/setup.md docs/list-layouts.md docs/menu.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: the programs' shared libraries by dpkg-shlibdeps, the host
# tools the helper programs hand the archives to as recommendations (each helper
# says so and fails when its tool is missing), the virus scanner as a suggestion.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quarn developers <quarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of BBS file lists and floppy disks")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quarn keeps a searchable catalogue of the files that bulletin-board systems\n\
offer (imported from the boards' file lists and from QWK packets) and of the\n\
files on floppy disks (labels, serial numbers, archive members, FILE_ID.DIZ\n\
descriptions, picture sizes). It is a full-screen text-mode program that\n\
re-creates, for Linux terminals, a DOS program of the boards' era.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, nomarch | arc, lhasa | lha, arj")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
include(CPack)
