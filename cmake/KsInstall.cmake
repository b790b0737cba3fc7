# Install rules, in three components that become the Debian packages
# (KsPackaging.cmake):
#   client  the client folder /opt/kelda2 as the programs expect it (the
#           updater, the shell, every shared library and plug-in of Client/,
#           the bridge durnex.dll, themes, help, the settings file linked from
#           /etc/kelda2), desktop entries, icons, AppStream data, man pages;
#   server  the reference server in /usr/lib/kelda2/appserver with its
#           libraries, /usr/sbin/kelda2-appserver, its systemd unit and options;
#   tools   ksexec in /usr/lib/kelda2/tools with its libraries and the bridge,
#           /usr/bin/ksexec.
# The install prefix is the root of that layout ("/" by default; a scratch
# folder gives the same tree under it). Every program and library finds its
# libraries beside itself ($ORIGIN), so a folder can be moved as a whole.
# Included at the end of the top-level CMakeLists, when every target exists.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Root of the installed layout" FORCE)
endif()
# Installing must not build: the packaging test packs the tree as it is built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KS_CLIENT_DIR "opt/kelda2")
set(KS_CLIENT_ETC_DIR "etc/kelda2")
set(KS_SERVER_DIR "usr/lib/kelda2/appserver")
set(KS_TOOLS_DIR "usr/lib/kelda2/tools")
set(KS_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(KS_STAGE_DIR "${CMAKE_BINARY_DIR}/packaging")
string(TIMESTAMP KS_RELEASE_DATE "%Y-%m-%d" UTC)

# Programs and shared libraries (not static ones) defined in ADir and the
# folders added below it whose path starts with APrefix.
function(ks_runtime_targets_under out dir prefix)
  set(found)
  string(FIND "${dir}/" "${prefix}/" at)
  if(at EQUAL 0)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        list(APPEND found ${target})
      endif()
    endforeach()
  endif()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    ks_runtime_targets_under(more "${subdir}" "${prefix}")
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The shared libraries of ours that ATarget loads, directly or through others.
function(ks_shared_dependencies out target)
  set(pending ${target})
  set(seen)
  set(shared)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared ${current})
    endif()
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} ${shared} PARENT_SCOPE)
endfunction()

# A symbolic link in the build tree, installed as it is (install keeps links).
function(ks_install_link name target destination component)
  set(link "${KS_STAGE_DIR}/links/${component}/${name}")
  get_filename_component(folder "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(REMOVE "${link}")
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
  install(FILES "${link}" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# Man pages and changelogs go into packages compressed, reproducibly.
function(ks_install_gzipped source destination name component)
  set(plain "${KS_STAGE_DIR}/gz/${component}/${name}")
  configure_file("${source}" "${plain}" @ONLY)
  execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed for ${plain}")
  endif()
  install(FILES "${plain}.gz" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# copyright and changelog of one package.
function(ks_install_package_docs component package)
  install(FILES "${KS_PACKAGING_DIR}/copyright" DESTINATION "usr/share/doc/${package}" COMPONENT ${component})
  ks_install_gzipped("${KS_PACKAGING_DIR}/changelog" "usr/share/doc/${package}" changelog ${component})
endfunction()

# ---- client ----
ks_runtime_targets_under(KS_CLIENT_TARGETS "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/Client")
list(APPEND KS_CLIENT_TARGETS durnex)
install(TARGETS ${KS_CLIENT_TARGETS}
        RUNTIME DESTINATION "${KS_CLIENT_DIR}" COMPONENT client
        LIBRARY DESTINATION "${KS_CLIENT_DIR}" COMPONENT client NAMELINK_SKIP)
# What the shell's build leaves beside the programs: its themes and help file.
install(DIRECTORY "${KS_OUTPUT_DIR}/themes" "${KS_OUTPUT_DIR}/Help"
        DESTINATION "${KS_CLIENT_DIR}" COMPONENT client OPTIONAL)
install(FILES "${KS_PACKAGING_DIR}/client/Kelda2Clnt.ini" DESTINATION "${KS_CLIENT_ETC_DIR}" COMPONENT client)
ks_install_link(Kelda2Clnt.ini "/${KS_CLIENT_ETC_DIR}/Kelda2Clnt.ini" "${KS_CLIENT_DIR}" client)
ks_install_link(kelda2-updater "/${KS_CLIENT_DIR}/updater.exe" usr/bin client)
ks_install_gzipped("${KS_PACKAGING_DIR}/man/kelda2-updater.1" usr/share/man/man1 kelda2-updater.1 client)
install(FILES "${KS_PACKAGING_DIR}/desktop/ru.ormit.kelda2.updater.desktop"
        DESTINATION usr/share/applications COMPONENT client)
# Made whether or not the shell is built, so that the packaging test checks it.
configure_file("${KS_PACKAGING_DIR}/desktop/ru.ormit.kelda2.metainfo.xml"
               "${KS_STAGE_DIR}/ru.ormit.kelda2.metainfo.xml" @ONLY)
if(TARGET torvane)
  ks_install_link(torvane "/${KS_CLIENT_DIR}/Torvane.exe" usr/bin client)
  ks_install_gzipped("${KS_PACKAGING_DIR}/man/torvane.1" usr/share/man/man1 torvane.1 client)
  install(FILES "${KS_PACKAGING_DIR}/desktop/ru.ormit.kelda2.desktop"
          DESTINATION usr/share/applications COMPONENT client)
  install(FILES "${KS_STAGE_DIR}/ru.ormit.kelda2.metainfo.xml" DESTINATION usr/share/metainfo COMPONENT client)
endif()
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${KS_PACKAGING_DIR}/icons/kelda2-${size}.png"
          DESTINATION "usr/share/icons/hicolor/${size}x${size}/apps" RENAME ru.ormit.kelda2.png COMPONENT client)
endforeach()
install(FILES "${KS_PACKAGING_DIR}/icons/kelda2.svg"
        DESTINATION usr/share/icons/hicolor/scalable/apps RENAME ru.ormit.kelda2.svg COMPONENT client)
install(FILES "${KS_PACKAGING_DIR}/client/lintian-overrides"
        DESTINATION usr/share/lintian/overrides RENAME kelda2-client COMPONENT client)
ks_install_package_docs(client kelda2-client)

# ---- server ----
ks_shared_dependencies(KS_SERVER_LIBRARIES appserver)
install(TARGETS appserver ${KS_SERVER_LIBRARIES}
        RUNTIME DESTINATION "${KS_SERVER_DIR}" COMPONENT server
        LIBRARY DESTINATION "${KS_SERVER_DIR}" COMPONENT server NAMELINK_SKIP)
ks_install_link(kelda2-appserver "../lib/kelda2/appserver/appserver" usr/sbin server)
install(FILES "${KS_PACKAGING_DIR}/server/kelda2-appserver.service" DESTINATION lib/systemd/system COMPONENT server)
install(FILES "${KS_PACKAGING_DIR}/server/kelda2-appserver.default"
        DESTINATION etc/default RENAME kelda2-appserver COMPONENT server)
ks_install_gzipped("${KS_PACKAGING_DIR}/man/kelda2-appserver.8" usr/share/man/man8 kelda2-appserver.8 server)
install(FILES "${KS_PACKAGING_DIR}/server/lintian-overrides"
        DESTINATION usr/share/lintian/overrides RENAME kelda2-appserver COMPONENT server)
ks_install_package_docs(server kelda2-appserver)

# ---- tools ----
ks_shared_dependencies(KS_TOOLS_LIBRARIES ksexec)
ks_shared_dependencies(KS_BRIDGE_LIBRARIES durnex)
list(APPEND KS_TOOLS_LIBRARIES ${KS_BRIDGE_LIBRARIES})
list(REMOVE_DUPLICATES KS_TOOLS_LIBRARIES)
install(TARGETS ksexec durnex ${KS_TOOLS_LIBRARIES}
        RUNTIME DESTINATION "${KS_TOOLS_DIR}" COMPONENT tools
        LIBRARY DESTINATION "${KS_TOOLS_DIR}" COMPONENT tools NAMELINK_SKIP)
ks_install_link(ksexec "../lib/kelda2/tools/ksexec" usr/bin tools)
ks_install_gzipped("${KS_PACKAGING_DIR}/man/ksexec.1" usr/share/man/man1 ksexec.1 tools)
install(FILES "${KS_PACKAGING_DIR}/tools/lintian-overrides"
        DESTINATION usr/share/lintian/overrides RENAME kelda2-admin-tools COMPONENT tools)
ks_install_package_docs(tools kelda2-admin-tools)

include(KsPackaging)
