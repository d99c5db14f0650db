// The system's error types. Every failure the system reports is an `Exception` carrying
// its fixed message text; `EAbort` is the silent abort that ends an operation after the
// user has already been warned, and which the top-level handler does not report.
#pragma once

#include <QString>

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message);

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;  // what() must hand out storage that lives as long as the exception
};

class EAbort : public Exception {
public:
    EAbort();
};
