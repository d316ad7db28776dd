# The windowed application: the page build compiled in, the WebKitGTK shell and the entry.
enable_language(ASM)
pkg_check_modules(APP_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libbrotlidec)
find_program(NPM_EXECUTABLE npm REQUIRED)
find_program(NODE_EXECUTABLE node REQUIRED)

set(FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
set(EMBED_DIR ${CMAKE_BINARY_DIR}/embedded)

# The page build: type check and Vite, into the build folder.
file(GLOB_RECURSE FRONTEND_SOURCES CONFIGURE_DEPENDS ${FRONTEND_DIR}/src/* ${FRONTEND_DIR}/public/* ${FRONTEND_DIR}/build/*)
# Rewritten only when the address changes, so that a new address rebuilds the page.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release-page.txt CONTENT "${TOVRIN_RELEASE_PAGE_URL}")
add_custom_command(
  OUTPUT ${FRONTEND_DIST}/index.html
  COMMAND ${CMAKE_COMMAND} -E env VITE_TOVRIN_RELEASE_PAGE=${TOVRIN_RELEASE_PAGE_URL}
          ${NPM_EXECUTABLE} run --silent build -- --outDir ${FRONTEND_DIST} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_SOURCES} ${FRONTEND_DIR}/index.html ${FRONTEND_DIR}/vite.config.ts ${CMAKE_BINARY_DIR}/release-page.txt
          ${FRONTEND_DIR}/package.json ${FRONTEND_DIR}/package-lock.json ${FRONTEND_DIR}/tsconfig.json
  COMMENT "Building the page"
  VERBATIM)

# Its files, brotli-compressed into one blob with a key table and the script hashes.
add_custom_command(
  OUTPUT ${EMBED_DIR}/frontend.blob ${EMBED_DIR}/embedded_files.S ${EMBED_DIR}/embedded_table.cpp
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/embed-frontend.mjs ${FRONTEND_DIST} ${EMBED_DIR}
  DEPENDS ${FRONTEND_DIST}/index.html ${CMAKE_SOURCE_DIR}/scripts/embed-frontend.mjs
  COMMENT "Embedding the page"
  VERBATIM)
set_source_files_properties(${EMBED_DIR}/embedded_files.S PROPERTIES OBJECT_DEPENDS ${EMBED_DIR}/frontend.blob)

file(GLOB TOVRIN_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_library(tovrin_shell STATIC ${TOVRIN_SHELL_SOURCES} ${EMBED_DIR}/embedded_files.S ${EMBED_DIR}/embedded_table.cpp)
target_link_libraries(tovrin_shell PUBLIC tovrin_core PkgConfig::APP_DEPS)
target_compile_definitions(tovrin_shell PUBLIC
  TOVRIN_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  TOVRIN_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  TOVRIN_VERSION_PATCH=${PROJECT_VERSION_PATCH})

add_executable(tovrin src/main.cpp)
target_link_libraries(tovrin PRIVATE tovrin_shell)

# Themed PNG icons drawn from the SVG, beside the program (it looks there when run from the
# build folder) and installed into the hicolor theme.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TOVRIN_ICON_SIZES 16 24 32 48 64 128 256 512)
set(TOVRIN_ICON_SVG ${CMAKE_SOURCE_DIR}/data/com.orvanta.tovrin.svg)
set(TOVRIN_ICON_PNGS)
foreach(size IN LISTS TOVRIN_ICON_SIZES)
  set(icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  set(icon_png ${icon_dir}/com.orvanta.tovrin.png)
  add_custom_command(
    OUTPUT ${icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${icon_png} ${TOVRIN_ICON_SVG}
    DEPENDS ${TOVRIN_ICON_SVG}
    VERBATIM)
  list(APPEND TOVRIN_ICON_PNGS ${icon_png})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor/scalable/apps)
configure_file(${TOVRIN_ICON_SVG} ${CMAKE_BINARY_DIR}/icons/hicolor/scalable/apps/com.orvanta.tovrin.svg COPYONLY)
add_custom_target(tovrin_icons ALL DEPENDS ${TOVRIN_ICON_PNGS})
add_dependencies(tovrin tovrin_icons)

# `cmake --install`: the program, its launcher entry, icons, AppStream record and the qd file type.
include(GNUInstallDirs)
install(TARGETS tovrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/com.orvanta.tovrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES data/com.orvanta.tovrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/com.orvanta.tovrin.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME com.orvanta.tovrin.xml)

# The manual page and the package's changelog, compressed as Debian keeps them (gzip -9n: no
# name or time in the header), and its copyright record.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(TOVRIN_DOC_GZ)
foreach(pair "data/tovrin.1:tovrin.1.gz" "data/debian/changelog:changelog.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 packed)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/doc/${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND sh -c "${GZIP_EXECUTABLE} -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/doc/${packed}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND TOVRIN_DOC_GZ ${CMAKE_BINARY_DIR}/doc/${packed})
endforeach()
add_custom_target(tovrin_docs ALL DEPENDS ${TOVRIN_DOC_GZ})
install(FILES ${CMAKE_BINARY_DIR}/doc/tovrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz data/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovrin)

# `cpack -G DEB` (`make package`): a Debian package of what `cmake --install` puts in place,
# under /usr. Its name and file name are what the in-app update looks for (tovrin_<version>_amd64.deb,
# the package dpkg-query names as the owner of the running program). Installing it activates the MIME, desktop and icon databases'
# triggers, which shared-mime-info, desktop-file-utils and the icon cache answer.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrin)
set(CPACK_PACKAGE_VENDOR Orvanta)
set(CPACK_PACKAGE_CONTACT "Orvanta <tovrin@orvanta.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local Markdown editor and reader")
# Lines of at most 80 characters, as Debian's control files keep them.
set(CPACK_PACKAGE_DESCRIPTION "Opens files or a folder as a workspace and edits Markdown with a live preview,
rich text documents and code; previews Word, spreadsheet, PDF and picture
files; searches a workspace, Office files included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOVRIN_RELEASE_PAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# TLS for the release check and downloads is a GIO module, not a linked library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS glib-networking)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium, shared-mime-info, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/data/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The application with a benchmark echo command (bench/app/run.sh builds it on demand).
add_executable(tovrin-bench-app EXCLUDE_FROM_ALL bench/app/bench_app.cpp)
target_link_libraries(tovrin-bench-app PRIVATE tovrin_shell)

# The bare web view window the application benchmark measures start-up and memory against.
add_executable(tovrin-bench-bare EXCLUDE_FROM_ALL bench/app/bare_window.cpp)
target_link_libraries(tovrin-bench-bare PRIVATE PkgConfig::APP_DEPS)
