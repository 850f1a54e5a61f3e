# update_updater_bench: the version updater stand-in on a 256 MiB version
# (driven by bench-updater.sh beside curl).
add_executable(update_updater_bench ${CMAKE_CURRENT_LIST_DIR}/UpdaterBench.cpp)
target_link_options(update_updater_bench PRIVATE -municode)
target_include_directories(update_updater_bench PRIVATE ${VEXO_SRC_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(update_updater_bench PRIVATE vexo_versionmanifest vexo_httpserver vexo_util)
add_dependencies(update_updater_bench BrisaFact)
