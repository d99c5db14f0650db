/*
 * Checks the conversions between gain head codes, gain enumerators and their texts, the boolean
 * and group-name texts, and the ordinals of several enumerations. It also checks that
 * TkzObject::Assign throws unless a subclass handles the source type. The ordinal checks pin the
 * numbering of the enumerations, so reordering an enumeration breaks them.
 */
#include "foundation/kzTypes.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

namespace {

// Codes 8 to 11 map to one gain each, and text converts back to the same enumerator.
TEST(GainTexts, HeadCodesMapToTheirTextsAndGains) {
    const struct {
        int Code;
        const char* Text;
        TAmpGain Gain;
    } cases[] = {{8, "100M", ag100M}, {9, "1G", ag1G}, {10, "10G", ag10G}, {11, "100G", ag100G}};
    for (const auto& c : cases) {
        EXPECT_EQ(GainCodeToText(c.Code), QString::fromLatin1(c.Text));
        EXPECT_EQ(GainCodeToAmpGain(c.Code), c.Gain);
        EXPECT_EQ(AmpGainText(c.Gain), QString::fromLatin1(c.Text));
        EXPECT_EQ(AmpGainFromText(QString::fromLatin1(c.Text)), int(c.Gain));
    }
    // Unknown codes throw when asked for text but fall back to ag100M when asked for a gain.
    for (const int code : {12, 7, 0, -1}) {
        try {
            GainCodeToText(code);
            ADD_FAILURE() << code;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Unknown gain value"));
        }
        EXPECT_EQ(GainCodeToAmpGain(code), ag100M);
    }
    // Text matches only exactly, with the same case and no blanks; anything else gives 4.
    for (const char* text : {"100m", "100 G", "", "1g", "100G "}) {
        EXPECT_EQ(AmpGainFromText(QString::fromLatin1(text)), 4) << text;
    }
}

TEST(BooleanTexts, WriteLowerCaseAndReadOnlyTrue) {
    EXPECT_EQ(BoolToText(true), QStringLiteral("true"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("false"));
    EXPECT_EQ(YesNoText(true), QStringLiteral("yes"));
    EXPECT_EQ(YesNoText(false), QStringLiteral("no"));
    for (const char* text : {"true", "TRUE", "True"}) {
        EXPECT_TRUE(TextToBool(QString::fromLatin1(text))) << text;
    }
    // Only "true" counts as true, in any letter case, and nothing is trimmed.
    for (const char* text : {"false", "yes", "1", " true", ""}) {
        EXPECT_FALSE(TextToBool(QString::fromLatin1(text))) << text;
    }
}

TEST(InstrumentSettingsGroupName, NamesEveryKind) {
    const char* names[] = {"ELECTROMETER_SETTINGS", "AUTORANGE_SETTINGS", "LENS_SETTINGS",
                           "RF_SETTINGS",           "INLET_SETTINGS",     "OVERALL_SETTINGS"};
    // The loop indexes names by the enumerator's value, so it relies on iskAmp being 0 and the
    // kinds being consecutive.
    for (int kind = iskAmp; kind <= iskOverall; ++kind) {
        EXPECT_EQ(InstrumentSettingsGroupName(TInstrumentSettingsKind(kind)),
                  QString::fromLatin1(names[kind]));
    }
}

TEST(Enumerations, KeepTheirStoredOrdinals) {
    EXPECT_EQ(int(isSeized), 3);
    EXPECT_EQ(int(ag100M), 3);
    EXPECT_EQ(int(ttGasCalProfile), 3);
    EXPECT_EQ(int(skTrends), 4);
    EXPECT_EQ(int(skLibraryTrends), 5);
    EXPECT_EQ(int(skReadings), 7);
    EXPECT_EQ(int(sdtPartsPer), 1);
    EXPECT_EQ(int(ftFourier), 2);
    EXPECT_EQ(int(iskOverall), 5);
}

class TCopyable : public TkzObject {
public:
    int Value = 0;
    // Copies only from another TCopyable and passes every other source to the base class, which
    // throws.
    void Assign(const TkzObject* Source) override {
        if (const auto* other = dynamic_cast<const TCopyable*>(Source)) {
            Value = other->Value;
            return;
        }
        TkzObject::Assign(Source);
    }
};

class TNotCopyable : public TkzObject {};

TEST(TkzObject, AssignIsRefusedUnlessASubclassProvidesIt) {
    TNotCopyable plain;
    TCopyable a;
    TCopyable b;
    b.Value = 42;
    a.Assign(&b);
    EXPECT_EQ(a.Value, 42);
    // TCopyable also throws here because its source is a TNotCopyable.
    for (TkzObject* target : {static_cast<TkzObject*>(&plain), static_cast<TkzObject*>(&a)}) {
        try {
            target->Assign(&plain);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TkzObject.Assign not implemented for this object."));
        }
    }
}

}  // namespace
