// The body of every test executable's main(): private settings and data folders for the test
// process, the Qt application object the suite needs, then all tests. Suites whose tests need
// widgets write their own main() that passes a QApplication.
#pragma once

#include <functional>
#include <memory>

#include <QCoreApplication>

namespace testsupport {

using TApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

int RunAllTests(int argc, char** argv, const TApplicationFactory& makeApplication);

}  // namespace testsupport
