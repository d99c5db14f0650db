/*
 * Checks that EAbort is caught as an ordinary Exception with fixed text, and that what() gives the
 * message encoded as UTF-8.
 */
#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

TEST(Exceptions, SilentAbortIsAnOrdinaryErrorWithItsFixedText) {
    try {
        throw EAbort();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Operation aborted"));
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
}

TEST(Exceptions, WhatCarriesNonAsciiTextAsUtf8) {
    const Exception e(QStringLiteral("Temperatur \u00fcber 80 \u00b0C"));
    EXPECT_EQ(QString::fromUtf8(e.what()), e.Message());
}
