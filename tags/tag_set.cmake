# The tag set. It uses the program's status line and error signal and the tag table
# that the configuration loader places: link it once the app modules exist.
function(quarn_tags_tag_set_targets)
  quarn_module(tags_tag_set LAYER tags SOURCES tags/tag_set.cpp
    DEPS app_menu app_startup app_config tables_values platform_kit)
  quarn_test(tag_set_test SOURCES tests/tags/tag_set_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
    DEPS tags_tag_set)
  if(TARGET tag_set_test)
    add_dependencies(tag_set_test quarn-setup)
  endif()
endfunction()
quarn_late(quarn_tags_tag_set_targets NEEDS app_menu app_startup app_config tables_values)
