# The opt-in fuzz build (-DDS_FUZZ=ON with clang): one libFuzzer binary per target,
# fuzz_NAME, with AddressSanitizer and UndefinedBehaviorSanitizer. Only the sources the
# targets reach are compiled, instrumented for coverage.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DS_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-14)")
endif()

set(DS_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(-fsanitize=fuzzer-no-link ${DS_FUZZ_SANITIZERS})
add_link_options(${DS_FUZZ_SANITIZERS})

file(GLOB_RECURSE DS_FUZZ_LIBRARY_SOURCES CONFIGURE_DEPENDS
  src/util/*.cpp src/cli/*.cpp src/sync/probe/*.cpp)
# The platform behind its sockets: everything but the Beast server and main.
file(GLOB DS_FUZZ_PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
list(FILTER DS_FUZZ_PLATFORM_SOURCES EXCLUDE REGEX "/platform/(main|http_server)\\.cpp$")
list(APPEND DS_FUZZ_LIBRARY_SOURCES
  src/core/console.cpp src/core/debug.cpp src/core/site_config.cpp
  src/staging/file_utils.cpp src/staging/sample_pipeline_lines.cpp
  src/staging/logic_list_io.cpp src/staging/logic_scp.cpp src/staging/logic_jsonl.cpp
  src/sync/json_records.cpp src/workspace/staging_journal.cpp src/workspace/staging_recovery.cpp
  src/sync/file_pull_listing.cpp src/sync/file_pull_part.cpp src/sync/file_pull_paths.cpp
  src/sync/file_pull_plan.cpp src/sync/file_pull_receiver.cpp
  ${DS_FUZZ_PLATFORM_SOURCES}
  ${DS_FUZZ_SUPPORT_SOURCES})

add_library(dsfuzzed STATIC ${DS_FUZZ_LIBRARY_SOURCES})
target_include_directories(dsfuzzed PUBLIC src platform ${CMAKE_SOURCE_DIR})
target_link_libraries(dsfuzzed PUBLIC nlohmann_json::nlohmann_json OpenSSL::Crypto PkgConfig::UUID
  PkgConfig::TAGLIB PkgConfig::SNDFILE SQLite::SQLite3 PkgConfig::RE2 Threads::Threads)

foreach(name ${DS_FUZZ_TARGETS})
  add_executable(fuzz_${name} fuzz/targets/${name}.cpp fuzz/support/libfuzzer_main.cpp)
  target_compile_definitions(fuzz_${name} PRIVATE DS_FUZZ_ENTRY=fuzz_${name})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE dsfuzzed)
endforeach()
