# The help compiler: a library for the tests and the quarn-help program.
add_library(help_compiler STATIC help/help_compiler.cpp)
target_include_directories(help_compiler PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(help_compiler PRIVATE ${QUARN_WARNINGS})
target_link_libraries(help_compiler PUBLIC platform_helpfile)
quarn_program(quarn-help SOURCES help/quarn_help.cpp DEPS help_compiler)

# The program's help file, beside the program in build/bin, compiled from the help
# text source once that source is in the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/help/quarn.hlp.txt)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/QUARN.HLP
    COMMAND quarn-help ${CMAKE_SOURCE_DIR}/help/quarn.hlp.txt ${CMAKE_BINARY_DIR}/bin/QUARN.HLP
    DEPENDS quarn-help ${CMAKE_SOURCE_DIR}/help/quarn.hlp.txt
    COMMENT "Compiling QUARN.HLP")
  add_custom_target(quarn_hlp ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/QUARN.HLP)
endif()
