// Persistence of any owned list as an element tree: a header, one element per item below the
// sub-list element, a footer. The list fixes the shape; the hooks fill in the content.
#include "foundation/AdvancedList.h"
#include "foundation/FileUtils.h"
#include "foundation/xmlDocument.h"

void TAdvancedList::Save(TxmlNode* node) {
    SaveHeader(node);
    if (!xmlItemName.isEmpty()) {
        TxmlNode* items = xmlSubListName.isEmpty() ? node : node->NodeByName(xmlSubListName, true);
        for (int i = 0; i < Count(); ++i)
            SaveItem(items->CreateSubNode(xmlItemName), i);
    }
    SaveFooter(node);
}

void TAdvancedList::Save(TxmlDocument& document) {
    TxmlNode* root = document.Root();
    root->Clear();
    root->SetValue(QString());
    if (root->Name.isEmpty())
        root->Name = xmlRootName;
    Save(root);
}

void TAdvancedList::SaveToXMLFile(const QString& fileName, bool compressed) {
    CurrentFileName = fileName;
    TxmlDocument document;
    document.Root()->Name = xmlRootName;
    Save(document);
    document.Save(fileName, compressed);
}

void TAdvancedList::Load(TxmlNode* node) {
    Clear();
    if (node == nullptr)
        return;
    LoadHeader(node);
    // Both names are needed to find the items; a list that writes its items directly under
    // its own element cannot tell them from the header's elements when reading.
    if (!xmlSubListName.isEmpty() && !xmlItemName.isEmpty()) {
        if (TxmlNode* items = node->NodeByName(xmlSubListName)) {
            for (int i = 0; i < items->Count(); ++i) {
                TxmlNode* child = items->GetItem(i);
                if (child->Name.compare(xmlItemName, Qt::CaseInsensitive) == 0)
                    LoadItem(child);
            }
        }
    }
    LoadFooter(node);
    AfterLoad();
}

void TAdvancedList::Load(TxmlDocument& document) {
    Load(document.Root());
}

void TAdvancedList::LoadFromXMLFile(const QString& fileName, bool compressed) {
    Clear();
    CurrentFileName = fileName;
    if (!FileExistsQuiet(fileName))
        return;
    TxmlDocument document;
    document.Load(fileName, compressed);
    Load(document.Root());
}
