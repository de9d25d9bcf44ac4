# The install directories (GNUInstallDirs), the folders an installed program finds
# its help files and helper programs in (relative to the folder of the programs,
# compiled into platform/dos/program_layout.cpp), and the version header every
# program that prints its version includes ("quarn_version.h").
include(GNUInstallDirs)

set(QUARN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/quarn)
set(QUARN_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/quarn)
file(RELATIVE_PATH QUARN_REL_DATADIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/quarn)
file(RELATIVE_PATH QUARN_REL_HELPERDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quarn)

set(QUARN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn_version.h.in ${QUARN_GENERATED_DIR}/quarn_version.h @ONLY)
