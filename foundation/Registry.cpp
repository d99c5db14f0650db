#include "foundation/Registry.h"

#include <QSettings>

namespace {

// The name QSettings keeps a key's default (unnamed) value under.
const QString kDefaultValueName = QStringLiteral("(Default)");

QSettings::Scope ScopeOf(TRegistryRoot root) {
    return root == rrLocalMachine ? QSettings::SystemScope : QSettings::UserScope;
}

// "Software\Quarvex\Sorell" + "host" -> "Software/Quarvex/Sorell/host". Empty path levels (a
// leading or doubled '\') are dropped, as the registry does when it opens a key.
QString SettingsKey(const QString& keyPath, const QString& valueName) {
    QStringList levels = keyPath.split(u'\\', Qt::SkipEmptyParts);
    levels.append(valueName.isEmpty() ? kDefaultValueName : valueName);
    return levels.join(u'/');
}

}  // namespace

QString RegistryReadString(TRegistryRoot root, const QString& keyPath, const QString& valueName,
                           int /*view*/) {
    const QSettings settings(QSettings::NativeFormat, ScopeOf(root), QStringLiteral("Quarvex"),
                             QStringLiteral("Sorell"));
    if (settings.status() != QSettings::NoError) {
        return {};
    }
    return settings.value(SettingsKey(keyPath, valueName)).toString();
}

bool RegistryWriteString(TRegistryRoot root, const QString& keyPath, const QString& valueName,
                         const QString& value) {
    QSettings settings(QSettings::NativeFormat, ScopeOf(root), QStringLiteral("Quarvex"),
                       QStringLiteral("Sorell"));
    if (!settings.isWritable()) {
        return false;
    }
    settings.setValue(SettingsKey(keyPath, valueName), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
