# The benchmarks (bench/*_bench.cpp), on the tests' harness; built only
# where Google Benchmark is found.

if(THORNWHIRL_BENCHMARKS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS bench/*_bench.cpp)
    foreach(source ${BENCH_SOURCES})
      get_filename_component(name ${source} NAME_WE)
      add_executable(${name} ${source})
      target_link_libraries(${name} PRIVATE thornwhirl_harness benchmark::benchmark)
      add_dependencies(${name} thornwhirl_data)
    endforeach()
  endif()
endif()
