find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARN_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

quarn_module(platform_kit LAYER platform
  SOURCES platform/cp437.cpp platform/screen.cpp platform/window.cpp platform/keyboard.cpp
          platform/mouse.cpp platform/kit_text.cpp platform/backend.cpp
          platform/backend_script.cpp platform/backend_headless.cpp
          platform/backend_terminal.cpp
  DEPS platform_machine PkgConfig::QUARN_NCURSESW)

quarn_test(screen_test SOURCES tests/platform/screen_test.cpp DEPS platform_kit)
quarn_test(window_test SOURCES tests/platform/window_test.cpp DEPS platform_kit)
quarn_test(keyboard_test SOURCES tests/platform/keyboard_test.cpp DEPS platform_kit)
quarn_test(backend_headless_test SOURCES tests/platform/backend_headless_test.cpp DEPS platform_kit)
quarn_test(backend_tmux_test SOURCES tests/e2e/tmux_kit_test.cpp tests/e2e/tmux_session.cpp DEPS platform_kit TIMEOUT 120)
quarn_program(kit_probe SOURCES tests/platform/kit_probe.cpp DEPS platform_kit)
if(TARGET kit_probe)
  set_target_properties(kit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARN_TEST_BIN})
  if(TARGET backend_tmux_test)
    add_dependencies(backend_tmux_test kit_probe)
  endif()
endif()
quarn_fuzz(keyscript_fuzz SOURCES fuzz/keyscript_fuzz.cpp DEPS platform_kit
           CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/keyscript)
quarn_fuzz(termkeys_fuzz SOURCES fuzz/termkeys_fuzz.cpp DEPS platform_kit
           CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/termkeys)
