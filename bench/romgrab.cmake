# romgrab dumping 64 KiB from the emulator as a whole process, with no link
# latency and with 1 ms per report, against the physical floor.
add_executable(bench_romgrab_dump ${CMAKE_CURRENT_LIST_DIR}/romgrab_dump_bench.cpp)
target_link_libraries(bench_romgrab_dump PRIVATE padlink_protocol pad_emulator_launcher benchmark::benchmark)
target_compile_definitions(bench_romgrab_dump PRIVATE
  PADSIM_BIN_DEFAULT="$<TARGET_FILE:padsim>"
  ROMGRAB_BIN_DEFAULT="$<TARGET_FILE:romgrab>")
add_dependencies(bench_romgrab_dump padsim romgrab)
