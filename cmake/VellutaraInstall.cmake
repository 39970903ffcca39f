# The install folder is the unit the self-update replaces as a whole: the program, the App and
# channels libraries beside it (they find each other through $ORIGIN; resources are compiled
# into the App) and the marker that tells the running App it was installed, not run from its
# build tree. A release archive holds this one folder at its top:
#   cmake --install build --prefix stage && (cd stage && zip -ry ../Vellutara.zip Vellutara)
install(TARGETS vellutara App vellutara_channels
    RUNTIME DESTINATION ${VELLUTARA_INSTALL_FOLDER}
    LIBRARY DESTINATION ${VELLUTARA_INSTALL_FOLDER})
set(_marker "${VELLUTARA_INSTALL_FOLDER}/${VELLUTARA_INSTALL_MARKER}")
install(CODE "
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_marker}\"
         \"Vellutara ${PROJECT_VERSION}\\n\")")
