include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS mirelto EXPORT mirelto INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/mirelto TYPE INCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mirelto)
install(EXPORT mirelto NAMESPACE mirelto:: FILE mirelto-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(mirelto-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mirelto-config-version.cmake DESTINATION ${package_dir})

# Relative to the file itself, so that it stays right under `cmake --install --prefix`.
file(RELATIVE_PATH pc_to_include ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/mirelto.pc.in mirelto.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mirelto.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
