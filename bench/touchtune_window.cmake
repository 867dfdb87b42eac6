# The real touchtune window under Xvfb (xdotool) on an emulated type-3
# controller at 1 ms per report: start to settings dialog shown, and a
# threshold change through the window until every chip holds it.
if(TARGET touchtune AND TARGET padsim_testing AND TARGET touchtune_xvfb_driver)
  add_executable(bench_touchtune_window touchtune_window_bench.cpp)
  target_link_libraries(bench_touchtune_window PRIVATE padsim_testing touchtune_xvfb_driver fwimage padlink_protocol benchmark::benchmark)
  target_compile_definitions(bench_touchtune_window PRIVATE PAD_BIN_DIR_DEFAULT="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(bench_touchtune_window touchtune)
  foreach(tool padsim romgrab romwrite)
    if(TARGET ${tool})
      add_dependencies(bench_touchtune_window ${tool})
    endif()
  endforeach()
endif()
