# The fuzz targets, one list for the two builds that make them:
# - the libFuzzer build (`make fuzz`: VEXA_BUILD_FUZZ=ON with clang, fuzz/CMakeLists.txt): each
#   target links libFuzzer's main, lands in <build>/fuzz/bin and is part of `fuzzers`;
# - the ordinary test build (tests/fuzz/CMakeLists.txt): each target links a main that replays
#   its committed corpus fuzz/corpus/<name> once (fuzz/corpus_replay.cpp), lands in tests/bin and
#   is one CTest test, fuzz_corpus_replay.<name>. So `make test` builds every target: none can rot
#   unseen until someone next runs `make fuzz`.
# Every target links what the application module's core links, never a list of its sources.

set(VEXA_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

add_library(vexa_fuzz_support STATIC ${VEXA_FUZZ_DIR}/fuzz_support.cpp ${VEXA_FUZZ_DIR}/fuzz_home.cpp)
target_include_directories(vexa_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vexa_fuzz_support PUBLIC vexa_app_core)
set_target_properties(vexa_fuzz_support PROPERTIES AUTOMOC OFF)

if(VEXA_BUILD_FUZZ)
  set(VEXA_FUZZ_BIN_DIR ${CMAKE_BINARY_DIR}/fuzz/bin)
  add_custom_target(fuzzers)
else()
  add_library(vexa_fuzz_replay OBJECT ${VEXA_FUZZ_DIR}/corpus_replay.cpp)
  target_link_libraries(vexa_fuzz_replay PRIVATE Qt6::Core)
  set_target_properties(vexa_fuzz_replay PROPERTIES AUTOMOC OFF)
endif()

# The ZIP-package mutator, compiled once for every PACKAGE target.
add_library(vexa_fuzz_package_mutator OBJECT ${VEXA_FUZZ_DIR}/package_mutator.cpp)
target_link_libraries(vexa_fuzz_package_mutator PRIVATE vexa_fuzz_support)
set_target_properties(vexa_fuzz_package_mutator PROPERTIES AUTOMOC OFF)

set(VEXA_FUZZ_TARGETS)

# vexa_add_fuzz_target(<name> [PACKAGE] [LIBS <library> ...]): fuzz/<name>_fuzzer.cpp as the
# program <name>_fuzzer; PACKAGE for inputs that are ZIP packages (adds the package mutator); LIBS
# for a reader outside the application module (the runner's: vexa_runner_core).
function(vexa_add_fuzz_target name)
  cmake_parse_arguments(ARG "PACKAGE" "" "LIBS" ${ARGN})
  set(program ${name}_fuzzer)
  add_executable(${program} ${VEXA_FUZZ_DIR}/${name}_fuzzer.cpp)
  if(ARG_PACKAGE)
    target_link_libraries(${program} PRIVATE vexa_fuzz_package_mutator)
  endif()
  target_link_libraries(${program} PRIVATE vexa_fuzz_support ${ARG_LIBS})
  set_target_properties(${program} PROPERTIES AUTOMOC OFF)
  if(VEXA_BUILD_FUZZ)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VEXA_FUZZ_BIN_DIR})
    add_dependencies(fuzzers ${program})
  else()
    target_link_libraries(${program} PRIVATE vexa_fuzz_replay)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    add_test(NAME fuzz_corpus_replay.${name} COMMAND ${program} ${VEXA_FUZZ_DIR}/corpus/${name})
    set_tests_properties(fuzz_corpus_replay.${name} PROPERTIES ENVIRONMENT "${VEXA_TEST_ENV}")
  endif()
  set(VEXA_FUZZ_TARGETS ${VEXA_FUZZ_TARGETS} ${name} PARENT_SCOPE)
endfunction()

vexa_add_fuzz_target(xlsx_workbook PACKAGE)
vexa_add_fuzz_target(zip_package PACKAGE)
vexa_add_fuzz_target(standard_codec)
vexa_add_fuzz_target(preference_store)
vexa_add_fuzz_target(ui_font_scale)
vexa_add_fuzz_target(ui_language)
vexa_add_fuzz_target(recovery_caret)
vexa_add_fuzz_target(symbolic_variables)
vexa_add_fuzz_target(bridge_rows PACKAGE)
vexa_add_fuzz_target(provider_workbook PACKAGE)
vexa_add_fuzz_target(my_ai_workbook PACKAGE)
vexa_add_fuzz_target(custom_words PACKAGE)
vexa_add_fuzz_target(general_vocabulary)
vexa_add_fuzz_target(phrase_workbook PACKAGE)
vexa_add_fuzz_target(traffic_workbook PACKAGE)
vexa_add_fuzz_target(traffic_journal)
vexa_add_fuzz_target(prompt_file PACKAGE)
vexa_add_fuzz_target(dos_slots)
vexa_add_fuzz_target(scheduled_shares)
vexa_add_fuzz_target(channel_reply)
vexa_add_fuzz_target(recovery_stamp)
vexa_add_fuzz_target(reminder_leases)
vexa_add_fuzz_target(vocabulary_index)
vexa_add_fuzz_target(bridge_answers PACKAGE)
vexa_add_fuzz_target(page_answer LIBS vexa_runner_core)

# A target written and not listed above would be built by neither: say so at configure time.
file(GLOB written CONFIGURE_DEPENDS ${VEXA_FUZZ_DIR}/*_fuzzer.cpp)
foreach(source ${written})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" name ${name})
  if(NOT name IN_LIST VEXA_FUZZ_TARGETS)
    message(FATAL_ERROR "fuzz/${name}_fuzzer.cpp is not listed in fuzz/fuzz_targets.cmake")
  endif()
endforeach()
