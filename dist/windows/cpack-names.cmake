# Package names by generator: the portable zip and the installer.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "zelm-${CPACK_PACKAGE_VERSION}-setup")
else()
  set(CPACK_PACKAGE_FILE_NAME "zelm-${CPACK_PACKAGE_VERSION}-win64")
endif()
