# Finds the outside libraries once, as imported targets the subprojects link.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Test Help)
set(CMAKE_AUTOMOC OFF)

# Debian ships cpp-httplib compiled, with pkg-config only; its flags change class layouts.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
# Fast CRC-32 for file inventories.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET GLOBAL libisal)
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET GLOBAL omniORB4 omnithread4)
find_program(OMNIIDL_EXECUTABLE omniidl REQUIRED)

if(KS_BUILD_TESTS OR KS_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(KS_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Metafile pictures of the shell's toolbar.
pkg_check_modules(LIBWMF REQUIRED IMPORTED_TARGET GLOBAL libwmf)
