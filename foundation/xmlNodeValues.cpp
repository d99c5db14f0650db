// Typed values of nodes and of their children. Numbers always use the transport format, so
// files read the same whatever the regional settings of the machine that wrote them.
#include <cmath>

#include "foundation/NumberFormats.h"
#include "foundation/NumberText.h"
#include "foundation/kzTypes.h"
#include "foundation/xmlDocument.h"

void TxmlNode::SetIntValue(int value) {
    FValue = QString::number(value);
}

namespace {

// A value a file holds: infinity and "not a number" read as any other text that is no number.
bool TryFileNumber(const QString& text, double& number) {
    return TryStrToFloat(text, number, TransportFormat()) && std::isfinite(number);
}

}  // namespace

int TxmlNode::GetIntValue() const {
    double number = 0;
    if (!TryFileNumber(FValue, number))
        return 0;
    // A number that is not a whole one raises the integer conversion error.
    return StrToInt(FValue);
}

void TxmlNode::SetDoubleValue(double value) {
    FValue = TransportFloatToStr(value);
}

double TxmlNode::GetDoubleValue() const {
    double number = 0;
    return TryFileNumber(FValue, number) ? number : 0;
}

void TxmlNode::SetBoolValue(bool value) {
    FValue = BoolToText(value);
}

QString TxmlNode::ValueOf(const TxmlNode* node) {
    return node != nullptr ? node->GetValue() : QString();
}

int TxmlNode::IntValueOf(const TxmlNode* node) {
    return node != nullptr ? node->GetIntValue() : 0;
}

double TxmlNode::DoubleValueOf(const TxmlNode* node) {
    return node != nullptr ? node->GetDoubleValue() : 0;
}

TxmlNode* TxmlNode::CreateIntSubNode(const QString& name, int value) {
    TxmlNode* node = CreateSubNode(name);
    node->SetIntValue(value);
    return node;
}

TxmlNode* TxmlNode::CreateDoubleSubNode(const QString& name, double value) {
    TxmlNode* node = CreateSubNode(name);
    node->SetDoubleValue(value);
    return node;
}

TxmlNode* TxmlNode::CreateBoolSubNode(const QString& name, bool value) {
    TxmlNode* node = CreateSubNode(name);
    node->SetBoolValue(value);
    return node;
}

QString TxmlNode::SubNodeValue(const QString& name) {
    return ValueOf(NodeByName(name));
}

int TxmlNode::SubNodeIntValue(const QString& name) {
    return IntValueOf(NodeByName(name));
}

double TxmlNode::SubNodeDoubleValue(const QString& name) {
    return DoubleValueOf(NodeByName(name));
}

bool TxmlNode::SubNodeBoolValue(const QString& name, bool defaultValue) {
    const TxmlNode* node = NodeByName(name);
    if (node == nullptr || node->GetValue().isEmpty())
        return defaultValue;
    return TextToBool(node->GetValue());
}

void TxmlNode::Write(const QString& name, const QString& text) {
    NodeByName(name, true)->SetValue(text);
}

void TxmlNode::WriteInt(const QString& name, int value) {
    NodeByName(name, true)->SetIntValue(value);
}

void TxmlNode::WriteDouble(const QString& name, double value) {
    NodeByName(name, true)->SetDoubleValue(value);
}
