quarn_module(platform_dos LAYER platform SOURCES
  platform/dos.cpp platform/dos_dir.cpp platform/dos_names.cpp platform/dos_hostdir.cpp platform/dos_hoststore.cpp
  platform/dos_volume.cpp platform/dos_stream.cpp platform/dos_device.cpp platform/drives.cpp)
quarn_test(dos_test SOURCES tests/platform/dos_test.cpp tests/platform/dos_names_test.cpp
  tests/platform/dos_volume_test.cpp tests/platform/drives_test.cpp
  tests/platform/dos_stream_test.cpp DEPS platform_dos)
quarn_fuzz(drives_fuzz SOURCES fuzz/drives_fuzz.cpp DEPS platform_dos CORPUS ${CMAKE_SOURCE_DIR}/fuzz/corpus/drives)
