# How the program reaches a desktop: install rules, the Debian package, and the
# application bundle on macOS. Included from the top level after the targets.
include(GNUInstallDirs)

set(VC_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# CMake refuses to install a bundle target without a BUNDLE destination, so it
# is given here for every platform; only macOS makes the target a bundle.
install(TARGETS video-converter
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    BUNDLE DESTINATION .)

if(APPLE)
    # 11.0 is the first macOS release that runs on 64-bit ARM.
    if(CMAKE_OSX_DEPLOYMENT_TARGET)
        set(VC_MACOS_MINIMUM ${CMAKE_OSX_DEPLOYMENT_TARGET})
    else()
        set(VC_MACOS_MINIMUM 11.0)
    endif()
    set(VC_BUNDLE_NAME "视频转换器")
    set(VC_BUNDLE_IDENTIFIER "org.videoconverter.video-converter")
    set(VC_BUNDLE_EXECUTABLE video-converter)
    # Filled in here rather than through MACOSX_BUNDLE_* properties, so that
    # the minimum system version and the high-resolution flag sit in the same
    # template as the rest and need no second substitution pass.
    configure_file(${VC_PACKAGING_DIR}/macos/Info.plist.in
        ${CMAKE_CURRENT_BINARY_DIR}/Info.plist @ONLY)
    set_target_properties(video-converter PROPERTIES
        MACOSX_BUNDLE TRUE
        MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_BINARY_DIR}/Info.plist)
    # Qt's Chinese catalogue, which macdeployqt leaves out: qt_zh_CN names its
    # parts, of which the window uses qtbase's. The program looks for them in
    # Resources/translations.
    foreach(catalogue qt_zh_CN.qm qtbase_zh_CN.qm)
        set(source ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/${catalogue})
        if(EXISTS ${source})
            target_sources(video-converter PRIVATE ${source})
            set_source_files_properties(${source} PROPERTIES
                MACOSX_PACKAGE_LOCATION Resources/translations)
        else()
            message(WARNING "${source} is missing: Qt's own texts stay English")
        endif()
    endforeach()
    # The reader goes inside the bundle, beside the program, where the program
    # looks for it. It links the FFmpeg libraries found at build time; on
    # install, BundleUtilities copies them (and whatever they link that is not
    # the system's) into Contents/Frameworks and points the reader at those
    # copies, so that a later upgrade of Homebrew's ffmpeg cannot break it.
    set_target_properties(video-converter-reader PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY $<TARGET_BUNDLE_CONTENT_DIR:video-converter>/MacOS)
    install(CODE [[
        function(gp_item_default_embedded_path_override item default_embedded_path_var)
            set(${default_embedded_path_var} "@executable_path/../Frameworks" PARENT_SCOPE)
        endfunction()
        include(BundleUtilities)
        fixup_bundle("${CMAKE_INSTALL_PREFIX}/video-converter.app" "" "")
    ]])
else()
    # Not on PATH: the program finds it relative to its own folder, and
    # nothing else should run it.
    install(TARGETS video-converter-reader
        RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/video-converter)
    install(FILES ${VC_PACKAGING_DIR}/linux/video-converter.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${VC_PACKAGING_DIR}/icons/video-converter.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # Software centres list the program from this; its launchable names the
    # desktop entry above.
    install(FILES ${VC_PACKAGING_DIR}/linux/io.github.videoconverter.VideoConverter.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME video-converter)
set(CPACK_PACKAGE_VENDOR "Video Converter developers")
set(CPACK_PACKAGE_CONTACT "Video Converter developers <video-converter@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter of videos to WebM (VP9/Opus) using ffmpeg")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool: choose a batch of videos and each one is converted by the "
    "installed ffmpeg into a WebM file (VP9 video, Opus audio) beside its source, "
    "up to six at a time.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries come from the linked binaries (dpkg-shlibdeps): the program's
# Qt and uchardet, the reader's libavformat, libavcodec and libavutil; ffmpeg is run as a
# program, Qt's Chinese catalogue is read at start and Qt's SVG plug-ins (which
# draw the window's icon) are loaded at run time, none of which a linker
# records, so they are named here. So is a font with Chinese characters, which
# a minimal desktop may lack: without one every text is a row of boxes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, qt6-translations-l10n, libqt6svg6, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")

# Qt's platform themes for GTK desktops and for the XDG desktop portal (GNOME,
# KDE, sandboxes): with one of them, the file dialog is the desktop's own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme")

include(CPack)
