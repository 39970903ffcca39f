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

# Qt's own Italian texts (the file panels, the text fields' menus, message boxes) go in the
# folder too, for a machine whose Qt came without them: the program looks in "translations"
# beside itself when Qt's own translations folder has none.
get_target_property(_qtpaths Qt6::qtpaths IMPORTED_LOCATION)
if(NOT _qtpaths)
    get_target_property(_qtpaths Qt6::qtpaths LOCATION)
endif()
execute_process(COMMAND "${_qtpaths}" --query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE _qt_translations OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_qtbase_it "${_qt_translations}/qtbase_it.qm")
if(EXISTS "${_qtbase_it}")
    install(FILES "${_qtbase_it}" DESTINATION ${VELLUTARA_INSTALL_FOLDER}/translations)
else()
    message(WARNING "No ${_qtbase_it} (Debian: qt6-translations-l10n): the installed program "
                    "will show Qt's own dialogs in English where Qt has no Italian texts.")
endif()
