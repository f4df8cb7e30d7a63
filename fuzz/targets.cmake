# The fuzz targets: one file per target in fuzz/targets/, NAME.cpp defining
# ds::fuzz::fuzz_NAME. The table of targets is generated for the replay test.
file(GLOB DS_FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
set(DS_FUZZ_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/fuzz/support/scratch_dir.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/support/platform_world.cpp ${CMAKE_SOURCE_DIR}/fuzz/support/websocket_drive.cpp)
set(DS_FUZZ_TARGETS)
set(DS_FUZZ_TABLE "")
foreach(src ${DS_FUZZ_TARGET_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  list(APPEND DS_FUZZ_TARGETS ${name})
  string(APPEND DS_FUZZ_TABLE "DS_FUZZ_TARGET(${name})\n")
endforeach()
set(DS_FUZZ_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${DS_FUZZ_GENERATED_DIR}/fuzz_targets.inc CONTENT "${DS_FUZZ_TABLE}")
