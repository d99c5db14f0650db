#include "client/MassRecords.h"

#include <memory>

#include "foundation/xmlDocument.h"

TMassLocations::TMassLocations()
    : TAdvancedListOf<TMassLocation>(true) {
    xmlSubListName = QStringLiteral("MASS_LOCATIONS");
    xmlItemName = QStringLiteral("MASS_LOCATION");
}

void TMassLocations::LoadItem(TxmlNode* node) {
    auto location = std::make_unique<TMassLocation>();
    // A Word field keeps the low 16 bits of the integer, as the record always has.
    location->Mass = static_cast<quint16>(node->SubNodeIntValue(QStringLiteral("Mass")));
    location->Location = node->SubNodeDoubleValue(QStringLiteral("Location"));
    Add(location.release());
}
