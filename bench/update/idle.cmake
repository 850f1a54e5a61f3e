# update_idle_bench: CPU of an idle update run through VexoCore.dll's update
# component with the 2000 ms progress interval.
add_executable(update_idle_bench ${CMAKE_CURRENT_LIST_DIR}/IdleBench.cpp)
target_link_options(update_idle_bench PRIVATE -municode)
target_link_libraries(update_idle_bench PRIVATE vexo_host vexo_versionmanifest vexo_httpserver vexo_util)
add_dependencies(update_idle_bench VexoCore BrisaFact)
