include(GoogleTest)

# main() of every test program (see tests/support/GTestMain.cpp for why it is ours).
add_library(vexo_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/GTestMain.cpp ${CMAKE_SOURCE_DIR}/tests/support/ThreadProbe.cpp)
target_link_libraries(vexo_gtest_main PUBLIC gmock gtest)

# vexo_add_gtest(NAME name SOURCES ... [LIBS ...] [DEPENDS ...] [PROPERTIES ...])
# A GoogleTest program run under Wine; each case becomes its own ctest entry.
# DEPENDS names binaries the cases load at run time (DLLs, helper programs);
# PROPERTIES adds ctest properties to every case (e.g. RESOURCE_LOCK name).
function(vexo_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;DEPENDS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gmock vexo_gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE POST_BUILD
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 120 ${T_PROPERTIES})
endfunction()

# vexo_factory_component(name sources...)
# A stand-in sibling component compiled into BrisaFact.dll. Object libraries
# keep every object, so each component's static registration is linked in.
function(vexo_factory_component name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PUBLIC factory_common)
  set_property(GLOBAL APPEND PROPERTY VEXO_FACTORY_COMPONENTS ${name})
endfunction()
