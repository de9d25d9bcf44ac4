# The help file QUARN.HLP: compiled from help/quarn.txt by quarn-help into the
# folder of the programs (build/bin), where start-up looks for it beside the
# program. Part of the default build.
set(QUARN_HELP_SOURCE ${CMAKE_SOURCE_DIR}/help/quarn.txt)
set(QUARN_HELP_FILE ${CMAKE_BINARY_DIR}/bin/QUARN.HLP)

add_custom_command(
  OUTPUT ${QUARN_HELP_FILE}
  COMMAND $<TARGET_FILE:quarn-help> ${QUARN_HELP_SOURCE} ${QUARN_HELP_FILE}
  DEPENDS ${QUARN_HELP_SOURCE} quarn-help
  COMMENT "Compiling the help texts into QUARN.HLP"
  VERBATIM)
add_custom_target(quarn_hlp ALL DEPENDS ${QUARN_HELP_FILE})

# The test reads the built file, so it is built first.
quarn_test(help_texts_test SOURCES tests/help/help_texts_test.cpp DEPS platform_helpfile)
if(TARGET help_texts_test)
  add_dependencies(help_texts_test quarn_hlp)
endif()

# F1 in the program itself (the program and the set-up tool make its home).
if(TARGET quarn AND TARGET quarn-setup)
  quarn_test(help_window_e2e_test SOURCES tests/help/help_window_e2e_test.cpp
             tests/e2e/program_run.cpp TIMEOUT 120)
  if(TARGET help_window_e2e_test)
    add_dependencies(help_window_e2e_test quarn quarn-setup quarn_hlp)
  endif()
endif()
