# Fonts come from Debian packages and the pinned Lucide icon font fetched by scripts/setup;
# they are compiled into the App library as Qt resources, so every machine draws the same text.

set(_lucide_ttf "${VELLUTARA_DEPS_DIR}/lucide/lucide.ttf")
if(NOT EXISTS "${_lucide_ttf}")
    message(FATAL_ERROR "Missing ${_lucide_ttf}: run scripts/setup first.")
endif()

set(_inter /usr/share/fonts/opentype/inter)
set(_croscore /usr/share/fonts/truetype/croscore)
set(VELLUTARA_FONT_FILES
    "assets/fonts/Inter-Regular.otf=${_inter}/Inter-Regular.otf"
    "assets/fonts/Inter-Medium.otf=${_inter}/Inter-Medium.otf"
    "assets/fonts/Inter-SemiBold.otf=${_inter}/Inter-SemiBold.otf"
    "assets/fonts/Inter-Bold.otf=${_inter}/Inter-Bold.otf"
    "assets/fonts/Inter-Italic.otf=${_inter}/Inter-Italic.otf"
    "assets/fonts/Arimo-400-normal.ttf=${_croscore}/Arimo-Regular.ttf"
    "assets/fonts/Arimo-700-normal.ttf=${_croscore}/Arimo-Bold.ttf"
    "assets/fonts/Arimo-400-italic.ttf=${_croscore}/Arimo-Italic.ttf"
    "assets/fonts/Arimo-700-italic.ttf=${_croscore}/Arimo-BoldItalic.ttf"
    "assets/fonts/Cousine-Regular.ttf=${_croscore}/Cousine-Regular.ttf"
    "assets/fonts/Cousine-Bold.ttf=${_croscore}/Cousine-Bold.ttf"
    "assets/fonts/lucide.ttf=${_lucide_ttf}")

set(_qrc_body "")
set(VELLUTARA_ASSET_DEPENDS "")
foreach(_entry IN LISTS VELLUTARA_FONT_FILES)
    string(REPLACE "=" ";" _pair "${_entry}")
    list(GET _pair 0 _alias)
    list(GET _pair 1 _file)
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "Missing ${_file}: run scripts/setup first.")
    endif()
    # Stored as they are: the App hands Qt the font bytes where they lie in the library, with
    # no copy to decompress into.
    string(APPEND _qrc_body
        "    <file alias=\"${_alias}\" compression-algorithm=\"none\">${_file}</file>\n")
    list(APPEND VELLUTARA_ASSET_DEPENDS "${_file}")
endforeach()
file(GLOB _own_assets RELATIVE "${CMAKE_SOURCE_DIR}" CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/assets/*.png" "${CMAKE_SOURCE_DIR}/assets/*.svg")
foreach(_asset IN LISTS _own_assets)
    string(APPEND _qrc_body "    <file alias=\"${_asset}\">${CMAKE_SOURCE_DIR}/${_asset}</file>\n")
endforeach()

set(VELLUTARA_ASSETS_QRC "${CMAKE_BINARY_DIR}/generated/vellutara_assets.qrc")
file(CONFIGURE OUTPUT "${VELLUTARA_ASSETS_QRC}"
     CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${_qrc_body}</qresource>\n</RCC>\n")
