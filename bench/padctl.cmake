# padctl as a whole process on an emulated type-3 controller: info against
# the USB floor of the blocks it reads, and a threshold change end to end
# with its shares in write, reset and verify.
if(TARGET padctl)
  add_executable(bench_padctl padctl_bench.cpp)
  target_link_libraries(bench_padctl PRIVATE pad_emulator_launcher padlink_protocol benchmark::benchmark)
  target_compile_definitions(bench_padctl PRIVATE
    PADSIM_BIN_DEFAULT="$<TARGET_FILE:padsim>"
    PADCTL_BIN_DEFAULT="$<TARGET_FILE:padctl>")
  add_dependencies(bench_padctl padsim padctl)
endif()
