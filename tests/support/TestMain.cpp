// The Qt event loop and locale must exist before any test runs: engine, client and
// transports deliver their events through it.
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
