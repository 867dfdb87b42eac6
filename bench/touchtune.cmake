# touchtune's load sequence on an emulated type-3 controller (1 ms per
# report): the settle pause, the five dumps and the reading of the images.
# It starts the emulator through the test fixture, built with the tests.
if(TARGET padsim_testing)
  add_executable(bench_touchtune_load touchtune_load_bench.cpp)
  target_link_libraries(bench_touchtune_load PRIVATE touchtune_core padsim_testing benchmark::benchmark)
  target_compile_definitions(bench_touchtune_load PRIVATE PAD_BIN_DIR_DEFAULT="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(bench_touchtune_load padsim romgrab)
endif()
