# Where `cmake --install` puts things, for the install() lines of every
# folder. On Linux: the GNU layout (programs in bin/, documents in
# share/doc/zendrel/, manual pages in share/man/man1/). On Windows the install
# tree is the zip: everything in one flat folder beside the programs.
include(GNUInstallDirs)

if(WIN32)
  set(ZENDREL_INSTALL_BINDIR .)
  set(ZENDREL_INSTALL_DOCDIR .)
else()
  set(ZENDREL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  # Not CMAKE_INSTALL_DOCDIR: that is named after the project (Zendrel),
  # while the package and its folders are lower case.
  set(ZENDREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zendrel)
  set(ZENDREL_INSTALL_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
  # Vendor units live below the prefix's lib/, never lib64/ or a multiarch
  # folder, so not CMAKE_INSTALL_LIBDIR.
  set(ZENDREL_INSTALL_UNITDIR lib/systemd/system)
endif()

# zendrel_install_doc(<file> [WINDOWS_NAME <name>])
# Installs a text file into the documentation folder. For Windows it is
# installed with CR LF line ends (Notepad shows LF-only files as one line) and,
# when WINDOWS_NAME is given, under that name (README.md becomes README.txt,
# which Windows opens with a double click).
function(zendrel_install_doc file)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WINDOWS_NAME" "")
  get_filename_component(file ${file} ABSOLUTE)
  if(NOT WIN32)
    install(FILES ${file} DESTINATION ${ZENDREL_INSTALL_DOCDIR})
    return()
  endif()
  get_filename_component(name ${file} NAME)
  if(arg_WINDOWS_NAME)
    set(name ${arg_WINDOWS_NAME})
  endif()
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(out ${CMAKE_BINARY_DIR}/crlf/${name})
  file(WRITE ${out} "${text}")
  # Converted at configure time: a change to the source file reconfigures.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  install(FILES ${out} DESTINATION ${ZENDREL_INSTALL_DOCDIR})
endfunction()
