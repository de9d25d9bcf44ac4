# The list import over the file table, the import options form, Create Record and
# the QWK new-files import. They use the program's screens, exit routine and run
# state (app/), which in turn call them from the menu and the batch switches: the
# two-way link is made once every fragment has been read.
function(quarn_lists_import_targets)
  quarn_module(lists_import LAYER lists
    SOURCES lists/import.cpp lists/import_prompt.cpp lists/import_options.cpp lists/create_record.cpp
            lists/qwk_import.cpp
    DEPS lists_pcb_reader lists_description lists_merge_rules lists_convert lists_archive_type
         lists_closeness tables_tables app_config platform_widgets platform_kit platform_runner platform_machine
         platform_dos)
  target_link_libraries(lists_import PUBLIC app_menu app_startup)
  target_link_libraries(app_menu PUBLIC lists_import)
  target_link_libraries(app_startup PUBLIC lists_import)
  # The three libraries call each other: let the linker see the cycle more than
  # twice.
  set_property(TARGET lists_import app_menu app_startup PROPERTY LINK_INTERFACE_MULTIPLICITY 4)

  quarn_test(import_test SOURCES tests/lists/import_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
    DEPS lists_import)
  quarn_test(qwk_import_test SOURCES tests/lists/qwk_import_test.cpp tests/app/app_harness.cpp
    tests/e2e/program_run.cpp DEPS lists_import)
  quarn_test(import_e2e_test SOURCES tests/e2e/import_e2e_test.cpp tests/e2e/program_run.cpp DEPS tables_tables tables_values)
  foreach(t import_test qwk_import_test import_e2e_test)
    if(TARGET ${t})
      add_dependencies(${t} quarn quarn-setup quarn-db helpers)
    endif()
  endforeach()
endfunction()
quarn_late(quarn_lists_import_targets NEEDS app_menu app_startup app_config tables_tables lists_pcb_reader lists_convert)
