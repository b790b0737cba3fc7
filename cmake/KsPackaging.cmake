# Debian packages of the three install components (KsInstall.cmake):
#   cpack --config build/CPackConfig.cmake -B <folder>
# kelda2-client, kelda2-appserver and kelda2-admin-tools; the libraries they
# load from Debian are found by dpkg-shlibdeps, our own private ones beside
# the programs ($ORIGIN) are no dependency.

# Maintainer scripts and conffile lists, one folder per package.
function(ks_control_files out component package)
  set(folder "${KS_STAGE_DIR}/control/${package}")
  file(MAKE_DIRECTORY "${folder}")
  set(files)
  foreach(script postinst prerm postrm)
    if(EXISTS "${KS_PACKAGING_DIR}/${component}/${script}")
      file(COPY "${KS_PACKAGING_DIR}/${component}/${script}" DESTINATION "${folder}"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      list(APPEND files "${folder}/${script}")
      set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${KS_PACKAGING_DIR}/${component}/${script}")
    endif()
  endforeach()
  if(ARGN)
    list(JOIN ARGN "\n" conffiles)
    file(WRITE "${folder}/conffiles" "${conffiles}\n")
    list(APPEND files "${folder}/conffiles")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelda2)
set(CPACK_PACKAGE_VENDOR Ormit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelda 2 developers <kelda2-dev@ormit.ru>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${KS_CLIENT_DIR}" "${KS_SERVER_DIR}" "${KS_TOOLS_DIR}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME kelda2-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's platform
# plug-ins (windows on X11 and Wayland), the SQLite driver the help engine
# opens its help file with, and adduser for the update group.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, adduser")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION
    "desktop client of the Kelda 2 accounting system
The shell, the updater, the kernel and client libraries, the CORBA bridge,
themes and help of the Kelda 2 budget and finance accounting client, in the
client folder /opt/kelda2. Members of the group kelda2-update may update
the folder from the application server.")
ks_control_files(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA client kelda2-client
                 "/${KS_CLIENT_ETC_DIR}/Kelda2Clnt.ini")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kelda2-appserver)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "reference application server of the Kelda 2 accounting system
A small application server that answers every request of the Kelda 2
desktop client over HTTP and CORBA, with built-in demo data in SQLite, and
publishes a client release for the client's updater. It runs as the systemd
service kelda2-appserver.")
ks_control_files(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA server kelda2-appserver "/etc/default/kelda2-appserver")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kelda2-admin-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "administrator tools of the Kelda 2 accounting system
ksexec executes one XML task on a Kelda 2 application server from a
terminal, over HTTP or CORBA, following background jobs to their end.")
ks_control_files(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA tools kelda2-admin-tools)

include(CPack)
