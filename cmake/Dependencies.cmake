find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(PkgConfig REQUIRED)
# find_package(libzip) needs the zip tools installed; pkg-config does not.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)  # under libzip (a static one needs it named), and bench/zip's reference inflater
# ISA-L inflates deflated ZIP entries (ZipInflater), two to three times as fast as zlib;
# releases before 2.24 refuse valid data past 4 GiB of output.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal>=2.24)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
