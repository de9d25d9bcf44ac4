# The kit's widgets: field masks and the help file format (pure modules), and the
# menus, entry forms, pick lists and help window built on the kit's core.
quarn_module(platform_mask LAYER platform SOURCES platform/mask.cpp)
quarn_module(platform_helpfile LAYER platform SOURCES platform/help_file.cpp)

quarn_test(mask_test SOURCES tests/platform/mask_test.cpp DEPS platform_mask)
quarn_fuzz(help_fuzz SOURCES fuzz/help_fuzz.cpp DEPS platform_helpfile
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/help)

quarn_module(platform_widgets LAYER platform
  SOURCES platform/menu.cpp platform/form.cpp platform/picklist.cpp platform/help.cpp
  DEPS platform_mask platform_helpfile platform_kit platform_dos)
quarn_test(menu_test SOURCES tests/platform/menu_test.cpp DEPS platform_widgets)
quarn_test(form_test SOURCES tests/platform/form_test.cpp DEPS platform_widgets)
quarn_test(picklist_test SOURCES tests/platform/picklist_test.cpp DEPS platform_widgets)

quarn_test(help_test SOURCES tests/platform/help_test.cpp DEPS help_compiler platform_widgets)
if(TARGET help_test)
  add_dependencies(help_test quarn-help)
endif()
