# Calibration solver: fit speed, whole-process time on the bundled sample,
# and an accuracy study against an independent QR least-squares solution.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)

add_executable(bench_calsolve_fit ${CMAKE_CURRENT_LIST_DIR}/calsolve_fit_bench.cpp)
target_link_libraries(bench_calsolve_fit PRIVATE coordfit pad_panel_gen benchmark::benchmark benchmark::benchmark_main)

add_executable(bench_calsolve_process ${CMAKE_CURRENT_LIST_DIR}/calsolve_process_bench.cpp)
target_link_libraries(bench_calsolve_process PRIVATE pad_process benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(bench_calsolve_process PRIVATE
  CALSOLVE_BIN="$<TARGET_FILE:calsolve>"
  CALSOLVE_SAMPLE="${CMAKE_SOURCE_DIR}/calsolve/sample/pattern")
add_dependencies(bench_calsolve_process calsolve)

add_executable(calsolve_accuracy ${CMAKE_CURRENT_LIST_DIR}/calsolve_accuracy.cpp)
target_link_libraries(calsolve_accuracy PRIVATE coordfit pad_fit_reference)
