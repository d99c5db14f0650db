// A program that fails on purpose, for the tests of what a failure leaves behind: it sets up
// problem reporting as the program does and then, once its event loop runs, ends in
// std::terminate ("terminate"), in a segmentation fault ("segv"), or throws from a slot and
// presses "Shutdown Program" in the report window ("shutdown").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "foundation/Exceptions.h"
#include "reports/ExceptionForm.h"
#include "reports/ProblemReporting.h"

namespace {

[[noreturn]] void Throw() {
    throw std::runtime_error("thrown where nothing may escape");
}

void ThrowThroughNoexcept() noexcept {
    Throw();
}

void WriteThroughNull(const char* text) {
    // The address comes from the input, so the compiler cannot see that it is null.
    auto* target = reinterpret_cast<volatile int*>(std::strtoul(text, nullptr, 10));
    *target = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    TProblemReportApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    InstallProblemReporting(app);
    // The window continues at once: nobody is there to read it.
    TformException::ResumeIntervalMs = 1;
    QWidget window;
    window.resize(200, 100);
    window.show();
    const QByteArray mode = argv[1];
    if (mode == "shutdown")
        TformException::OnShown = [](TformException& form) { form.bShutdown->click(); };
    QTimer::singleShot(0, &app, [mode] {
        if (mode == "terminate")
            ThrowThroughNoexcept();
        else if (mode == "segv")
            WriteThroughNull("0");
        else if (mode == "shutdown")
            throw Exception(QStringLiteral("escaped from a slot"));
    });
    return app.exec();
}
