# pad_add_qtest(<name> SOURCES <files...> LIBS <targets...>
#               [EMULATOR] [UMOCKDEV] [WIDGET] [LABELS <labels...>] [ENV <VAR=value...>])
#
# One Qt Test executable registered with CTest.
#
# Its name (test and executable) comes from the first source file:
# <component>_<stem>_test, where <component> is the top folder and <stem>
# the file name without "tst_" and without a repeated "<component>_"
# File names are lower case; the test class is "Test" and the file's words
# run together in camel case (tst_padsim_server.cpp holds TestPadsimServer),
# so a failing class name in the test log leads to its file.
# (padsim/tests/tst_linktiming.cpp is padsim_linktiming_test,
# romgrab/tests/tst_romgrab_args.cpp is romgrab_args_test,
# romwrite/tests/tst_romwrite.cpp is romwrite_test). Fuzz targets are
# <component>_<stem> (padsim/fuzz/ReportFuzz.cpp is padsim_ReportFuzz).
#
# Labels say what a test needs, for `ctest -L`:
#   EMULATOR  starts the emulator (padsim is built first)     label emulator
#   UMOCKDEV  runs under umockdev-wrapper; reported skipped    label umockdev
#             when umockdev cannot run (exit code 77)
#   WIDGET    creates widgets (offscreen)                      label widget
# Fuzz targets carry the label fuzz.
#
# Widget tests run on the offscreen platform so they need no display. Tests
# that start the emulator get its path through PADSIM_BIN and the program
# folder through PAD_BIN_DIR.

pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)

# What a umockdev test returns when the mock cannot be used.
set(PAD_SKIP_RETURN_CODE 77)

# The sanitizer settings (cmake/sanitizers.env), as VAR=value items.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/sanitizers.env PAD_SANITIZER_ENV REGEX "^[A-Z_]+=")
string(REPLACE "@SOURCE_DIR@" "${CMAKE_SOURCE_DIR}" PAD_SANITIZER_ENV "${PAD_SANITIZER_ENV}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sanitizers.env)

function(pad_test_name out source)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" component "${rel}")
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "^tst_" "" stem "${stem}")
  string(REGEX REPLACE "^${component}_" "" stem "${stem}")
  if(stem STREQUAL component)
    set(${out} ${component}_test PARENT_SCOPE)
  else()
    set(${out} ${component}_${stem}_test PARENT_SCOPE)
  endif()
endfunction()

function(pad_check_test_class source)
  get_filename_component(stem ${source} NAME_WE)
  if(NOT stem MATCHES "^tst_[a-z0-9_]+$")
    message(FATAL_ERROR "test file ${source}: name it tst_ and lower-case words")
  endif()
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} classes REGEX "^class [A-Za-z0-9_]+ *: *public QObject")
  list(LENGTH classes count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "test file ${source}: expected one test class, found ${count}")
  endif()
  string(REGEX REPLACE "^class ([A-Za-z0-9_]+).*" "\\1" class "${classes}")
  string(REGEX REPLACE "^tst_" "" words "${stem}")
  string(REPLACE "_" "" words "${words}")
  string(TOLOWER "${class}" lower)
  if(NOT lower STREQUAL "test${words}")
    message(FATAL_ERROR "test file ${source} holds ${class}: name the class Test + the file's words in camel case")
  endif()
endfunction()

function(pad_add_qtest name)
  cmake_parse_arguments(T "EMULATOR;UMOCKDEV;WIDGET" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  list(GET T_SOURCES 0 first)
  pad_test_name(expected ${first})
  if(NOT name STREQUAL expected)
    message(FATAL_ERROR "test from ${first} must be named ${expected}, not ${name}")
  endif()
  pad_check_test_class(${first})

  set(labels ${T_LABELS})
  if(T_EMULATOR)
    list(APPEND labels emulator)
  endif()
  if(T_WIDGET)
    list(APPEND labels widget)
  endif()
  if(T_UMOCKDEV)
    list(APPEND labels umockdev)
    if(NOT UMOCKDEV_FOUND OR NOT UMOCKDEV_WRAPPER)
      # Shown as skipped rather than silently missing.
      message(STATUS "umockdev not found: ${name} is reported skipped")
      add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "umockdev unavailable")
      set_tests_properties(${name} PROPERTIES LABELS "${labels}" SKIP_REGULAR_EXPRESSION "umockdev unavailable")
      return()
    endif()
  endif()

  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_UMOCKDEV)
    target_link_libraries(${name} PRIVATE PkgConfig::UMOCKDEV)
    # The preload must be in place before the test process starts.
    add_test(NAME ${name} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${PAD_SKIP_RETURN_CODE})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(T_EMULATOR)
    add_dependencies(${name} padsim)
  endif()
  pad_set_test_properties(${name} LABELS ${labels} ENV ${T_ENV})
endfunction()

# pad_set_test_properties(<test> [LABELS <labels...>] [ENV <VAR=value...>])
#
# The environment every test runs in (program folder, emulator, sanitizer
# options), shared by Qt tests and fuzz replays.
function(pad_set_test_properties name)
  cmake_parse_arguments(T "" "" "LABELS;ENV" ${ARGN})
  set(labels ${T_LABELS})
  set(env
    QT_QPA_PLATFORM=offscreen
    PAD_BIN_DIR=${CMAKE_BINARY_DIR}/bin
    PADSIM_BIN=${CMAKE_BINARY_DIR}/bin/padsim
    PAD_SOURCE_DIR=${CMAKE_SOURCE_DIR}
    # Backups taken before controller writes stay in the build tree.
    XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state
    ${PAD_SANITIZER_ENV}
    ${T_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

include(PadFuzz)
