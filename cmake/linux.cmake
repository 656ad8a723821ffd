# The Linux library and what `cmake --install` and CPack make of it:
# libnorvatelix.so.1 (the major version in its SONAME), norvatelix.h, the CMake
# package (find_package(norvatelix) -> norvatelix::norvatelix) and norvatelix.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${PROJECT_SOURCE_DIR}/cmake/exports.cmake)

add_library(norvatelix SHARED $<TARGET_OBJECTS:nvx_objects>)
set_target_properties(norvatelix PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/norvatelix.h)
target_include_directories(norvatelix PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
find_package(Threads REQUIRED)
target_link_libraries(norvatelix PRIVATE Threads::Threads)
target_link_libraries(nvx_static PUBLIC Threads::Threads)

# The exports and nothing else: the C++ runtime's inline and template code that
# the library instantiates stays inside it.
list(JOIN NVX_EXPORTS ";\n    " nvx_global)
set(nvx_version_script ${CMAKE_BINARY_DIR}/norvatelix.map)
file(CONFIGURE OUTPUT ${nvx_version_script}
     CONTENT "{\n  global:\n    ${nvx_global};\n  local:\n    *;\n};\n")
target_link_options(norvatelix PRIVATE "LINKER:--version-script=${nvx_version_script}")
set_property(TARGET norvatelix APPEND PROPERTY LINK_DEPENDS ${nvx_version_script})

set(nvx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/norvatelix)
install(TARGETS norvatelix EXPORT norvatelixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT norvatelixTargets NAMESPACE norvatelix:: DESTINATION ${nvx_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/norvatelixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/norvatelixConfig.cmake INSTALL_DESTINATION ${nvx_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/norvatelixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/norvatelixConfig.cmake
              ${CMAKE_BINARY_DIR}/norvatelixConfigVersion.cmake
        DESTINATION ${nvx_cmake_dir})

# norvatelix.pc names its folders relative to where it lies, so that an
# install under another prefix (cmake --install --prefix, a package) holds.
file(RELATIVE_PATH NVX_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH NVX_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH NVX_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/norvatelix.pc.in ${CMAKE_BINARY_DIR}/norvatelix.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/norvatelix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# cpack (in the build folder): norvatelix-<version>-Linux.tar.gz and a .deb of
# the installed files.
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_VENDOR "Norvatelix")
set(CPACK_PACKAGE_CONTACT "Norvatelix developers <norvatelix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Library through which a shop's host program talks to price-computing scales")
set(CPACK_STRIP_FILES ON)  # the packages carry the library without its debug information
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
