# Every dependency comes from Debian's packages; scripts/install-deps installs them.
# A missing one stops the configure step with the name of the package to install.

function(sorell_require found package_name debian_package)
    if(NOT ${found})
        message(FATAL_ERROR
            "${package_name} was not found. Install the Debian package '${debian_package}' "
            "(scripts/install-deps installs everything Sorell needs).")
    endif()
endfunction()

find_package(Qt6 COMPONENTS Core Network SerialPort Widgets PrintSupport Svg Test QUIET)
sorell_require(Qt6Core_FOUND "Qt 6 Core" qt6-base-dev)
sorell_require(Qt6Network_FOUND "Qt 6 Network" qt6-base-dev)
sorell_require(Qt6Widgets_FOUND "Qt 6 Widgets" qt6-base-dev)
sorell_require(Qt6PrintSupport_FOUND "Qt 6 PrintSupport" qt6-base-dev)
sorell_require(Qt6Test_FOUND "Qt 6 Test" qt6-base-dev)
sorell_require(Qt6SerialPort_FOUND "Qt 6 SerialPort" qt6-serialport-dev)
sorell_require(Qt6Svg_FOUND "Qt 6 Svg (the icons)" qt6-svg-dev)

find_package(ZLIB QUIET)
sorell_require(ZLIB_FOUND "zlib" zlib1g-dev)

find_package(GSL QUIET)
sorell_require(GSL_FOUND "GSL" libgsl-dev)

find_package(PkgConfig QUIET)
sorell_require(PkgConfig_FOUND "pkg-config" pkg-config)
pkg_check_modules(HIDAPI QUIET IMPORTED_TARGET hidapi-hidraw)
sorell_require(HIDAPI_FOUND "hidapi (hidraw backend)" libhidapi-dev)
pkg_check_modules(UDEV QUIET IMPORTED_TARGET libudev)
sorell_require(UDEV_FOUND "libudev" libudev-dev)

find_package(QCustomPlotQt6 QUIET)
sorell_require(QCustomPlotQt6_FOUND "QCustomPlot for Qt 6" libqcustomplot-dev)

find_package(Boost 1.74 QUIET)
sorell_require(Boost_FOUND "Boost.Stacktrace" libboost-stacktrace-dev)
# The libbacktrace variant names functions, files and lines from the program's debug information.
find_package(boost_stacktrace_backtrace ${Boost_VERSION} CONFIG QUIET)
sorell_require(boost_stacktrace_backtrace_FOUND "Boost.Stacktrace (libbacktrace variant)" libboost-stacktrace-dev)

find_package(Threads REQUIRED)

if(SORELL_BUILD_TESTS)
    find_package(GTest QUIET)
    sorell_require(GTest_FOUND "GoogleTest" "libgtest-dev libgmock-dev")
    include(GoogleTest)
endif()

if(SORELL_BUILD_BENCHMARKS)
    find_package(benchmark QUIET)
    sorell_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
    pkg_check_modules(PUGIXML QUIET IMPORTED_TARGET pugixml)
    sorell_require(PUGIXML_FOUND "pugixml (benchmark reference)" libpugixml-dev)
endif()
