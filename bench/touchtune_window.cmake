# The real touchtune window under Xvfb (xdotool) on an emulated type-3
# controller at 1 ms per report: start to settings dialog shown, and a
# threshold change through the window until every chip holds it.
if(TARGET touchtune AND TARGET padsim_testing)
  add_executable(bench_touchtune_window touchtune_window_bench.cpp)
  target_link_libraries(bench_touchtune_window PRIVATE padsim_testing padlink_protocol Qt5::Widgets benchmark::benchmark)
  target_include_directories(bench_touchtune_window PRIVATE
    ${PROJECT_SOURCE_DIR}/touchtune/app/tests ${PROJECT_SOURCE_DIR}/fwimage
    ${CMAKE_BINARY_DIR}/touchtune/app/touchtune_app_autogen/include)
  target_compile_definitions(bench_touchtune_window PRIVATE PAD_BIN_DIR_DEFAULT="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(bench_touchtune_window touchtune touchtune_app)
  foreach(tool padsim romgrab romwrite)
    if(TARGET ${tool})
      add_dependencies(bench_touchtune_window ${tool})
    endif()
  endforeach()
endif()
