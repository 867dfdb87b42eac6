# A 64 KiB read through libpadlink from the emulator, with no link latency
# and with 1 ms per report (a full-speed USB link), against the physical floor.
add_executable(bench_padlink_read padlink_read_bench.cpp)
target_link_libraries(bench_padlink_read PRIVATE padlink padlink_protocol pad_emulator_launcher benchmark::benchmark)
target_compile_definitions(bench_padlink_read PRIVATE PADSIM_BIN_DEFAULT="$<TARGET_FILE:padsim>")
add_dependencies(bench_padlink_read padsim)
