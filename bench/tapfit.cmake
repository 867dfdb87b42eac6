# tapfit: time to paint one frame of the full-screen calibration window.
add_executable(bench_tapfit_frame ${CMAKE_CURRENT_LIST_DIR}/tapfit_frame.cpp)
target_link_libraries(bench_tapfit_frame PRIVATE tapfit_screens_testing Qt5::Test benchmark::benchmark)
