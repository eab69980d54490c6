# The manager's Debian package, keldorn.deb: the three programs, the pictures, the update
# scripts and the initial settings tree (laid by postinst where a file is still missing). The
# database folder is not the package's: the databases' own installer makes it.
install(DIRECTORY package/tree/ DESTINATION share/keldorn/tree USE_SOURCE_PERMISSIONS)
install(FILES package/tree/settings/admin_password package/tree/settings/db_password
        DESTINATION share/keldorn/tree/settings PERMISSIONS OWNER_READ OWNER_WRITE)
install(PROGRAMS package/scripts/qvt3_selv_update.sh package/scripts/qvt3_brek_update.sh
                 package/scripts/qvt3_suvan_update.sh package/scripts/zq_update.sh
        DESTINATION /root/keldorn/update)
file(GLOB KELDORN_PICTURES ${CMAKE_SOURCE_DIR}/assets/*.png ${CMAKE_SOURCE_DIR}/assets/*.gif)
install(FILES ${KELDORN_PICTURES} DESTINATION /root/keldorn/img)
# settings/version holds the version this package installs.
file(WRITE ${CMAKE_BINARY_DIR}/package-version "${PROJECT_VERSION}")
install(FILES ${CMAKE_BINARY_DIR}/package-version DESTINATION share/keldorn/tree/settings RENAME version)

# Packing runs inside the build (target deb): the install step must not build everything again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldorn)
set(CPACK_PACKAGE_FILE_NAME keldorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Keldorn maintainers <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Менеджер баз данных Тавринел 3: резервные копии, расписание, службы, обновления")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), libqt5widgets5 (>= 5.15), libqt5network5 (>= 5.15), libgtk2.0-0 (>= 2.24), libx11-6, libcrypt1, passwd, procps, psmisc, wget, unzip, tar, bzip2, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/package/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Built with everything else: the sandbox host installs it and the self-update tests serve it.
add_custom_target(deb ALL
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${CMAKE_BINARY_DIR} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake > ${CMAKE_BINARY_DIR}/cpack.log
  DEPENDS keldorn
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing keldorn.deb")
foreach(program kelbusy kelsplash)
  if(TARGET ${program})
    add_dependencies(deb ${program})
  endif()
endforeach()
