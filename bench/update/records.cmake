# update_records_bench: progress events turned into host records per second
# by the update component, through VexoCore.dll with the update tests'
# recording version updater (UpdateTestFact.dll) and host objects.
add_executable(update_records_bench ${CMAKE_CURRENT_LIST_DIR}/UpdateRecordsBench.cpp)
target_link_options(update_records_bench PRIVATE -municode)
target_include_directories(update_records_bench PRIVATE ${VEXO_SRC_DIR})
target_link_libraries(update_records_bench PRIVATE update_test_support)
add_dependencies(update_records_bench VexoCore BrisaFact UpdateTestFact)
