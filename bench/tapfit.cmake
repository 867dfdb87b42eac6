# tapfit: frame times of the full-screen calibration window per phase, the
# idle screen's CPU, and the write-back from EXIT to the result box.
add_executable(bench_tapfit_frame ${CMAKE_CURRENT_LIST_DIR}/tapfit_frame.cpp)
target_link_libraries(bench_tapfit_frame PRIVATE tapfit_app Qt5::Test benchmark::benchmark)
add_executable(bench_tapfit_writeback ${CMAKE_CURRENT_LIST_DIR}/tapfit_writeback.cpp)
target_link_libraries(bench_tapfit_writeback PRIVATE tapfit_app padlink_protocol pad_emulator_launcher Qt5::Test benchmark::benchmark)
add_dependencies(bench_tapfit_writeback padsim calsolve)
