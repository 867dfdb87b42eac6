# romwrite as a whole process on an emulated type-3 controller: five images
# written, the controller reset and waited for (/r /j), as touchtune's
# apply runs it.
if(TARGET romwrite)
  add_executable(bench_romwrite romwrite_bench.cpp)
  target_link_libraries(bench_romwrite PRIVATE pad_emulator_launcher padlink_protocol benchmark::benchmark)
  target_compile_definitions(bench_romwrite PRIVATE
    PADSIM_BIN_DEFAULT="$<TARGET_FILE:padsim>"
    ROMWRITE_BIN_DEFAULT="$<TARGET_FILE:romwrite>")
  add_dependencies(bench_romwrite padsim romwrite)
endif()
