// The document's load and save of the compressed form, through the element-by-element reader
// and writer, so that the layout is walked in one place whichever way a file is read.
#include <QBuffer>
#include <QScopeGuard>

#include "foundation/xmlCompressedStream.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlforms {

qsizetype ReadCompressed(TxmlDocument& document, QByteArrayView data) {
    // A wrong signature raises here and leaves the document's table and string width alone.
    TxmlCompressedReader reader(data);
    // Damaged data still leaves the table and the width read so far, with the tree.
    const auto keepTable = qScopeGuard([&] {
        document.UniqueNodeNames = reader.Names();
        document.ANSIRead = !reader.Wide();
    });
    // A document without a named root is saved as the signature alone.
    if (reader.Next() == TxmlCompressedReader::ctStart) {
        TxmlNode* root = document.Root();
        root->Name = reader.Name();
        root->SetValue(reader.Value());
        reader.ReadChildren(*root);
    }
    return reader.Position();
}

QByteArray WriteCompressed(TxmlDocument& document) {
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    TxmlCompressedWriter writer(device);
    const auto keepTable = qScopeGuard([&] { document.UniqueNodeNames = writer.Names(); });
    writer.WriteNode(*document.Root());
    writer.Finish();
    return bytes;
}

}  // namespace xmlforms
