# pad_add_fuzz(<name> SOURCES <files...> CORPUS <dir> [LIBS <targets...>]
#              [INCLUDES <dirs...>] [MUTATIONS <n>] [LABELS <labels...>])
#
# One fuzz entry point (LLVMFuzzerTestOneInput in SOURCES), built twice:
#  - <name>_replay, always: the shared replay driver runs every corpus file
#    (and, with MUTATIONS, that many fixed mutations of each) as the ctest
#    <name>_replay, labelled fuzz, with the same environment and sanitizer
#    settings as every other test;
#  - <name>, when the compiler can link libFuzzer (Clang): the libFuzzer
#    program that scripts/fuzz.sh runs. All of them hang off `pad_fuzzers`.
#
# PAD_FUZZ=ON (Clang only) instruments every library for coverage, so the
# fuzzers see into the code they call; scripts/fuzz.sh builds that way.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(PAD_FUZZ_REPLAY_SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzReplay.cpp)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t *, std::size_t) { return 0; }"
    PAD_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

if(PAD_FUZZ)
  if(NOT PAD_HAVE_LIBFUZZER)
    message(FATAL_ERROR "PAD_FUZZ needs Clang with libFuzzer (clang, libclang-rt-14-dev)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT TARGET pad_fuzzers)
  add_custom_target(pad_fuzzers)
endif()

function(pad_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;MUTATIONS" "SOURCES;LIBS;INCLUDES;LABELS" ${ARGN})
  if(NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "pad_add_fuzz(${name}): SOURCES and CORPUS are required")
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)

  if(PAD_HAVE_LIBFUZZER)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    # scripts/fuzz.sh finds each program and its seed corpus here.
    set_property(GLOBAL APPEND PROPERTY PAD_FUZZ_TARGETS "${name}=${corpus}")
    add_dependencies(pad_fuzzers ${name})
  endif()

  if(BUILD_TESTING)
    add_executable(${name}_replay ${F_SOURCES} ${PAD_FUZZ_REPLAY_SOURCE})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${F_INCLUDES})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(args ${corpus})
    if(F_MUTATIONS)
      list(PREPEND args --mutations=${F_MUTATIONS})
    endif()
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${args})
    pad_set_test_properties(${name}_replay LABELS fuzz ${F_LABELS})
  endif()
endfunction()

# Writes the list of libFuzzer programs and their corpora for scripts/fuzz.sh.
function(pad_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY PAD_FUZZ_TARGETS)
  string(REPLACE ";" "\n" lines "${targets}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/targets.txt CONTENT "${lines}\n")
endfunction()
