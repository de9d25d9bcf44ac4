# Volume labels, label templates and the "Label Disk" editor, with the catalogue
# mode and the drive choice they start from. They use the program's screens and
# status line (app/), whose menu calls the editor: the two-way link is made once
# every fragment has been read.
function(quarn_catalog_labels_targets)
  quarn_module(catalog_labels LAYER catalog
    SOURCES catalog/labels.cpp catalog/drive_select.cpp
    DEPS tables_tables app_config platform_widgets platform_kit platform_machine platform_dos)
  target_link_libraries(catalog_labels PUBLIC app_menu app_startup)
  target_link_libraries(app_menu PUBLIC catalog_labels)
  # The libraries call each other: let the linker see the cycle more than twice.
  set_property(TARGET catalog_labels app_menu app_startup PROPERTY LINK_INTERFACE_MULTIPLICITY 4)

  quarn_test(labels_test SOURCES tests/catalog/labels_test.cpp tests/app/app_harness.cpp tests/e2e/program_run.cpp
    DEPS catalog_labels)
  if(TARGET labels_test)
    add_dependencies(labels_test quarn-setup)
  endif()
  quarn_fuzz(label_template_fuzz SOURCES fuzz/label_template_fuzz.cpp DEPS catalog_labels
    CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/label_template)
endfunction()
quarn_late(quarn_catalog_labels_targets NEEDS app_menu app_startup app_config tables_tables)
