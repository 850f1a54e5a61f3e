# What ships, in one place: the version resource of every shipped binary
# (from the one PROJECT_VERSION), and what `cmake --install` puts into a
# prefix, which is the package `make dist` zips (scripts/make-dist.sh).
# Included after every target is defined.

# The version, for scripts (make dist names the package after it).
file(WRITE ${CMAKE_BINARY_DIR}/VERSION "${PROJECT_VERSION}\n")

# vexo_version_resource(target description): file version, product name and
# description in the binary's version resource.
function(vexo_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(VEXO_RESOURCE_FILE_TYPE VFT_DLL)
    set(suffix .dll)
  else()
    set(VEXO_RESOURCE_FILE_TYPE VFT_APP)
    set(suffix .exe)
  endif()
  set(VEXO_RESOURCE_NAME ${target})
  set(VEXO_RESOURCE_FILE_NAME ${target}${suffix})
  set(VEXO_RESOURCE_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${CMAKE_BINARY_DIR}/version/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version/${target}.rc)
endfunction()

vexo_version_resource(VexoCore "VexoCore launcher core module")
vexo_version_resource(BrisaFact "VexoCore component factory and sibling components")
vexo_version_resource(launcher-host "VexoCore reference launcher host")
vexo_version_resource(repair "VexoCore repair tool")
vexo_version_resource(VexoAssistant "VexoCore assistant (launcher self-update)")
vexo_version_resource(BackgroundDownloader "VexoCore background downloader")
vexo_version_resource(cfgtool "VexoCore configuration file tool")
vexo_version_resource(launcher "VexoCore launcher window")
vexo_version_resource(samplegame "VexoCore sample game")
target_compile_definitions(launcher-host PRIVATE VEXO_VERSION_TEXT=L"${PROJECT_VERSION}")

# The package: the module and the stand-in components, the programs a
# launcher ships beside them, the reference host and the launcher window (with
# the sample game its Play starts), the registry file and the
# message box's layouts (bin/); the public headers, the minimal host's source,
# the documentation, and the notices of the third-party code linked in.
set(VEXO_SHIPPED_TARGETS VexoCore BrisaFact launcher-host launcher samplegame repair VexoAssistant BackgroundDownloader
  cfgtool)
add_custom_target(vexo_shipped DEPENDS ${VEXO_SHIPPED_TARGETS})
# The DLLs as files: their import libraries are not part of the package.
install(FILES $<TARGET_FILE:VexoCore> $<TARGET_FILE:BrisaFact> ${CMAKE_BINARY_DIR}/bin/Brisa.ini DESTINATION bin)
install(TARGETS launcher-host launcher samplegame repair VexoAssistant BackgroundDownloader cfgtool RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/host/ui/Layout DESTINATION bin/ui)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/host/ui/Icons DESTINATION bin/ui FILES_MATCHING PATTERN "*.ico")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/vexo DESTINATION include FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_SOURCE_DIR}/examples/minimal-host/main.cpp DESTINATION examples/minimal-host)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.md")
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# The binaries link the C and C++ runtimes statically (-static): the mingw-w64
# runtime with winpthreads, and GCC's libgcc and libstdc++. Their notices come
# from the toolchain that builds them.
configure_file(${CMAKE_SOURCE_DIR}/cmake/THIRD-PARTY-NOTICES.txt.in ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
foreach(notice
    "/usr/share/doc/mingw-w64-i686-dev/copyright|mingw-w64-runtime-and-winpthreads.txt"
    "/usr/share/doc/gcc-mingw-w64-i686-posix-runtime/copyright|gcc-runtime-libgcc-libstdc++.txt"
    "/usr/share/common-licenses/GPL-3|GPL-3.txt")
  string(REPLACE "|" ";" notice "${notice}")
  list(GET notice 0 source)
  list(GET notice 1 name)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "The license notice ${source} is missing: is the mingw-w64 toolchain installed?")
  endif()
  install(FILES ${source} DESTINATION licenses RENAME ${name})
endforeach()
