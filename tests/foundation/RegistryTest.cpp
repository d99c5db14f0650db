/*
 * Tests string values stored under a backslash key path with rrCurrentUser. Values read back as
 * written, and the empty name holds a key's default value. A leading backslash and the view
 * argument give the same result here.
 */
#include "foundation/Registry.h"

#include <QSettings>

#include <gtest/gtest.h>

TEST(Registry, ValuesRoundTripUnderTheSystemsKeyPath) {
    const QString key = QStringLiteral("Software\\Quarvex\\SorellRegistryTest");
    EXPECT_TRUE(RegistryWriteString(rrCurrentUser, key, "host", "192.168.1.20"));
    EXPECT_TRUE(RegistryWriteString(rrCurrentUser, key, "port", "10001"));
    EXPECT_TRUE(RegistryWriteString(rrCurrentUser, key, "", "default value"));

    EXPECT_EQ(RegistryReadString(rrCurrentUser, key, "host"), "192.168.1.20");
    EXPECT_EQ(RegistryReadString(rrCurrentUser, key, "port"), "10001");
    EXPECT_EQ(RegistryReadString(rrCurrentUser, key, ""), "default value");
    // A leading '\' names the same key; the 32/64-bit view changes nothing here.
    EXPECT_EQ(RegistryReadString(rrCurrentUser, "\\" + key, "host", 1), "192.168.1.20");
    EXPECT_EQ(RegistryReadString(rrCurrentUser, key, "host", 2), "192.168.1.20");

    // A missing value and a missing key both read as an empty string, not as an error.
    EXPECT_EQ(RegistryReadString(rrCurrentUser, key, "connection"), "");
    EXPECT_EQ(RegistryReadString(rrCurrentUser, key + "\\Missing", "host"), "");

    // The store is the Quarvex/Sorell settings, key levels as groups.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Quarvex", "Sorell");
    // Backslashes in the key path appear as '/' between groups, and the value name is the last
    // level.
    EXPECT_EQ(settings.value("Software/Quarvex/SorellRegistryTest/host").toString(), "192.168.1.20");
}
