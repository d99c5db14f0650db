/*
 * Builds each exception's message and keeps a UTF-8 copy for what().
 */
#include "foundation/Exceptions.h"

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

EAbort::EAbort() : Exception(QStringLiteral("Operation aborted")) {}
