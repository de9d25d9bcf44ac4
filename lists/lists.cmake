# Readers of BBS file lists and packets: shared field helpers, the description
# normaliser, the PCBoard-layout line reader, the merge rules, the conversion of
# other list layouts, packet archive types and name closeness.
quarn_module(lists_fields LAYER lists SOURCES lists/list_fields.cpp)
quarn_module(lists_description LAYER lists SOURCES lists/description.cpp DEPS lists_fields)
quarn_module(lists_merge_rules LAYER lists SOURCES lists/merge_rules.cpp DEPS lists_fields tables_values)
quarn_module(lists_pcb_reader LAYER lists SOURCES lists/pcb_reader.cpp DEPS lists_fields tables_values platform_dos)
quarn_module(lists_archive_type LAYER lists SOURCES lists/archive_type.cpp DEPS lists_fields platform_dos)
quarn_module(lists_closeness LAYER lists SOURCES lists/closeness.cpp DEPS lists_fields)

quarn_test(lists_test SOURCES
  tests/lists/fields_test.cpp tests/lists/description_test.cpp tests/lists/merge_rules_test.cpp
  tests/lists/pcb_reader_test.cpp tests/lists/archive_type_test.cpp
  DEPS lists_fields lists_description lists_merge_rules lists_pcb_reader lists_archive_type lists_closeness
  platform_dos)

quarn_fuzz(pcb_reader_fuzz SOURCES fuzz/pcb_reader_fuzz.cpp DEPS lists_pcb_reader lists_description
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/pcb_reader)
quarn_fuzz(archive_type_fuzz SOURCES fuzz/archive_type_fuzz.cpp DEPS lists_archive_type
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/archive_type)
quarn_module(lists_convert LAYER lists SOURCES lists/convert.cpp lists/convert_detect.cpp
  DEPS lists_fields platform_dos)
quarn_test(convert_test SOURCES tests/lists/convert_test.cpp DEPS lists_convert lists_pcb_reader)
quarn_fuzz(convert_fuzz SOURCES fuzz/convert_fuzz.cpp DEPS lists_convert platform_dos
  CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/convert)
