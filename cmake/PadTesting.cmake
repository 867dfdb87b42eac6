# pad_add_qtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#               [ENV <VAR=value...>] [WRAPPER <program>])
#
# One Qt Test executable registered with CTest. Widget tests run on the
# offscreen platform so they need no display. Tests that start the emulator
# get its path through PADSIM_BIN and the program folder through PAD_BIN_DIR.
function(pad_add_qtest name)
  cmake_parse_arguments(T "" "WRAPPER" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A wrapper (umockdev-wrapper) must preload before the test process starts.
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  pad_set_test_properties(${name} LABELS ${T_LABELS} ENV ${T_ENV})
endfunction()

# pad_set_test_properties(<test> [LABELS <labels...>] [ENV <VAR=value...>])
#
# The environment every test runs in (program folder, emulator, sanitizer
# options), shared by Qt tests and fuzz replays.
function(pad_set_test_properties name)
  cmake_parse_arguments(T "" "" "LABELS;ENV" ${ARGN})
  set(env
    QT_QPA_PLATFORM=offscreen
    PAD_BIN_DIR=${CMAKE_BINARY_DIR}/bin
    PADSIM_BIN=${CMAKE_BINARY_DIR}/bin/padsim
    PAD_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:fast_unwind_on_malloc=0
    LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

include(PadFuzz)
