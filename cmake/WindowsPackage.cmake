# The Windows packages: a portable zip and a per-user installer, both holding
# the two programs, the Qt and MinGW runtime libraries they need, Qt's
# Japanese translations and the conf folder of a new installation.
set(ZELM_QT_PREFIX "${QT6_INSTALL_PREFIX}")

install(TARGETS zelm zelm-batch RUNTIME DESTINATION .)
install(FILES "${ZELM_QT_PREFIX}/bin/Qt6Core.dll" "${ZELM_QT_PREFIX}/bin/Qt6Gui.dll" "${ZELM_QT_PREFIX}/bin/Qt6Widgets.dll"
        DESTINATION .)
install(FILES "${ZELM_QT_PREFIX}/plugins/platforms/qwindows.dll" DESTINATION plugins/platforms)
install(FILES "${ZELM_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll" DESTINATION plugins/styles)
install(FILES "${ZELM_QT_PREFIX}/plugins/imageformats/qico.dll" DESTINATION plugins/imageformats)

# The compiler's own runtime, from wherever this MinGW keeps it.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${runtime_path}")
    message(FATAL_ERROR "The MinGW runtime ${runtime} was not found")
  endif()
  install(FILES "${runtime_path}" DESTINATION .)
endforeach()

# Translations are the same files on every platform: the host's serve.
find_file(ZELM_QTBASE_JA qtbase_ja.qm PATHS /usr/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
install(FILES "${ZELM_QTBASE_JA}" DESTINATION translations)
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/qt.conf" "[Paths]\nPrefix=.\nPlugins=plugins\nTranslations=translations\n")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/qt.conf" DESTINATION .)

install(DIRECTORY "${CMAKE_SOURCE_DIR}/dist/conf/" DESTINATION conf)

set(CPACK_PACKAGE_NAME zelm)
set(CPACK_PACKAGE_VENDOR zelm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY zelm)
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_MODULE_PATH "${CMAKE_SOURCE_DIR}/dist/windows")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/dist/windows/cpack-names.cmake")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
# The picture beside the installer's welcome and finish pages, drawn by
# tools/make_finish_bitmap.py.
set(CPACK_ZELM_FINISH_BITMAP "${CMAKE_SOURCE_DIR}/dist/windows/finish.bmp")
include(CPack)
