# The help compiler: a library for the tests and the quarn-help program.
add_library(help_compiler STATIC help/help_compiler.cpp)
target_include_directories(help_compiler PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(help_compiler PRIVATE ${QUARN_WARNINGS})
target_link_libraries(help_compiler PUBLIC platform_helpfile)
quarn_program(quarn-help SOURCES help/quarn_help.cpp DEPS help_compiler)
