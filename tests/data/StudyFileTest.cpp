// The study file: the element tree it holds (checked by a reader written here from the documented
// layout), its number texts, the round trip, damaged files, progress and safe replacement.
#include "data/StudyFile.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/GlobalEvents.h"
#include "data/Studies.h"
#include "foundation/xmlDocument.h"
#include "tests/data/StudyTestSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlDocuments.h"

namespace {

using namespace studytest;
using testsupport::FileBytes;
using testsupport::Integer;
using testsupport::kNothingRaised;
using testsupport::MessageOf;
using testsupport::Narrow;
using testsupport::TTempFolder;
using testsupport::Word;
using testsupport::WriteFileBytes;

// ---- An independent reader of the compressed layout ----
// Four 32-bit little-endian signature words; an element is a 16-bit name index (0: the name
// follows as a string and joins the dictionary), its text as a string, its children, and the
// 16-bit index | 0x8000; a string is a length byte (255: a 32-bit length follows) and that many
// UTF-16LE code units.

class TLayoutReader {
public:
    // Keeps its own copy of the bytes; FAt is the read position and FNames the name dictionary,
    // built as names first appear.
    explicit TLayoutReader(const QByteArray& bytes)
        : FBytes(bytes) {}

    // "path=text" for every element, in document order.
    QStringList Lines() {
        // The four signature words must match in order, then exactly one root element follows; any
        // byte left after it is an error, so a writer that adds trailing data fails the comparison
        // instead of passing.
        const quint32 signature[] = {0x1F1F1F1F, 0x009A1D52, 0x1F1F1F1F, 0x009A1D52};
        for (const quint32 word : signature)
            if (U32() != word)
                throw std::runtime_error("bad signature");
        QStringList lines;
        Element(QString(), lines);
        if (FAt != FBytes.size())
            throw std::runtime_error("bytes after the root element");
        return lines;
    }

private:
    // Every read goes through here, so a stream cut anywhere ends in an exception rather than a
    // read past the buffer.
    quint8 U8() {
        if (FAt >= FBytes.size())
            throw std::runtime_error("unexpected end");
        return quint8(FBytes[FAt++]);
    }
    quint16 U16() { return quint16(U8() | U8() << 8); }
    quint32 U32() { return quint32(U16()) | quint32(U16()) << 16; }
    // A length below 255 is the length itself; 255 is followed by a 32-bit length. Each unit
    // becomes one QChar with no pairing check, so a lone surrogate comes through unchanged. A
    // length of 5 reads 10 more bytes.
    QString String() {
        quint32 length = U8();
        if (length == 255)
            length = U32();
        QString text;
        for (quint32 i = 0; i < length; ++i)
            text += QChar(char16_t(U16()));
        return text;
    }
    // Index 0 brings a new name, which takes the next dictionary number counting from 1, so
    // FNames.at(index - 1) finds it; any other index reuses a name seen before. After the text,
    // children are read until a word with bit 0x8000 set, whose low 15 bits must equal this
    // element's index.
    void Element(const QString& parent, QStringList& lines) {
        quint16 index = U16();
        QString name;
        if (index == 0) {
            FNames.push_back(String());
            index = quint16(FNames.size());
        }
        name = FNames.at(index - 1);
        const QString path = parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
        lines << path + QLatin1Char('=') + String();
        for (;;) {
            // The word is only peeked: if it is not a closing code, the position is put back so
            // the child reads its own index.
            const qsizetype at = FAt;
            const quint16 next = U16();
            if (next & 0x8000) {
                if ((next & 0x7FFF) != index)
                    throw std::runtime_error("closing index does not match");
                return;
            }
            FAt = at;
            Element(path, lines);
        }
    }

    QByteArray FBytes;
    qsizetype FAt = 0;
    // Position i holds name number i + 1.
    QStringList FNames;
};

// The same lines from an element tree, for the elements the compressed form writes.
void TreeLines(const TxmlNode& node, const QString& parent, QStringList& lines) {
    // An element with neither text nor children gives no line, matching what the compressed writer
    // leaves out.
    if (node.GetValue().isEmpty() && node.Count() == 0)
        return;
    const QString path = parent.isEmpty() ? node.Name : parent + QLatin1Char('/') + node.Name;
    lines << path + QLatin1Char('=') + node.GetValue();
    for (int i = 0; i < node.Count(); ++i)
        TreeLines(*node.GetItem(i), path, lines);
}

// Streams the study through studyfile::Write into an in-memory device and returns what was
// written, with no file involved.
QByteArray StudyBytes(TStudy& study) {
    return testsupport::Written([&](QIODevice& device) { studyfile::Write(study, device); });
}

// The study as the element tree of the list's hooks gives it.
QStringList DocumentLines(TStudy& study) {
    // The root must carry the study's root name before Save, so the paths start the same way as in
    // the streamed form.
    TxmlDocument document;
    document.Root()->Name = study.xmlRootName;
    study.Save(document);
    QStringList lines;
    TreeLines(*document.Root(), QString(), lines);
    return lines;
}

// Each test gets its own temporary folder for the files it writes.
class StudyFile : public ::testing::Test {
protected:
    TTempFolder Folder;
};

// A histogram study with one scan of two readings. The expected tree shows the number texts: the
// mass keeps two decimals (28.016 becomes 28.02), the intensity has eight decimals and a
// three-digit exponent, a zero date prints as 30-12-1899 00:00:00, and unset scan settings are
// left out while Temperature, Noise, Saturation and Pressure still appear as 0.
TEST_F(StudyFile, HoldsTheDocumentedTree) {
    TStudy study;
    study.SetTitle(QStringLiteral("Study"));
    study.SetKind(skHistogram);
    TScannedData* scan = study.AddScan();
    scan->Add(28.016, 0.000000001234);
    scan->Add(44, 2.5e-11);
    const QString file = Folder.Path(QStringLiteral("study.kzcs"));
    study.SaveToXMLFile(file, true);

    const QString root = QStringLiteral("AdvancedList_XML_DOCUMENT");
    const QString s = root + QStringLiteral("/Scans/Scan");
    const QStringList expected = {
        root + "=",
        root + "/Title=Study",
        root + "/Date_time=30-12-1899 00:00:00",
        root + "/Kind=1",
        root + "/Scans=",
        s + "=",
        s + "/Title=Study",
        s + "/Kind=1",
        s + "/Temperature=0",
        s + "/Noise=0",
        s + "/Saturation=0",
        s + "/Pressure=0",
        s + "/Peaks=",
        s + "/Peaks/Peak=",
        s + "/Peaks/Peak/Mass=28.02",
        s + "/Peaks/Peak/Intensity=1.23400000E-009",
        s + "/Peaks/Peak=",
        s + "/Peaks/Peak/Mass=44.00",
        s + "/Peaks/Peak/Intensity=2.50000000E-011",
        s + "/Composition=",
        s + "/Composition/Unknown=1.000000E+02",
    };
    EXPECT_EQ(TLayoutReader(FileBytes(file)).Lines(), expected);

    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetItem(0)->Title(), QStringLiteral("Study"));
    ASSERT_EQ(loaded.GetItem(0)->Count(), 2);
    // The mass reads back as the rounded 28.02, not 28.016: the text is all the file keeps.
    EXPECT_EQ(loaded.GetItem(0)->GetItem(0)->Mass(), 28.02);
    EXPECT_EQ(loaded.GetItem(0)->GetItem(0)->Intensity(), 1.234e-9);
    // Loading records the file it came from.
    EXPECT_EQ(loaded.CurrentFileName, file);
}

// The streaming writer must match the element tree the Save hooks build, both line for line and
// byte for byte against the compressed output of TxmlDocument.
TEST_F(StudyFile, WritesTheTreeOfTheListHooksAndTheBytesOfTheDocument) {
    TStudy study;
    FillRichStudy(study);
    const QByteArray streamed = StudyBytes(study);
    EXPECT_EQ(TLayoutReader(streamed).Lines(), DocumentLines(study));

    TxmlDocument document;
    document.Root()->Name = study.xmlRootName;
    study.Save(document);
    // Hex with spaces makes a failing comparison show where the bytes part.
    EXPECT_EQ(streamed.toHex(' '), document.SaveToBytes(true).toHex(' '));
}

// Checks which elements a scan writes and in what order, using the first of the rich study's
// scans.
TEST_F(StudyFile, SettingsRecordAndOrderOfAScan) {
    TStudy study;
    FillRichStudy(study);
    const QStringList lines = TLayoutReader(StudyBytes(study)).Lines();
    const QString scanStart = QStringLiteral("AdvancedList_XML_DOCUMENT/Scans/Scan=");
    const QString s = QStringLiteral("AdvancedList_XML_DOCUMENT/Scans/Scan/");
    // The second Scan= line marks where the first scan's lines end.
    const qsizetype first = lines.indexOf(scanStart);
    const qsizetype second = lines.indexOf(scanStart, first + 1);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    QStringList firstScan;
    // Takes the lines strictly between the two scan starts, drops the readings, and strips the
    // common prefix so each entry reads as its path within the scan.
    for (const QString& line : lines.mid(first + 1, second - first - 1))
        if (!line.startsWith(s + "Peaks"))
            firstScan << line.mid(s.size());
    // Units keeps its two leading spaces, SEM is written as true, and the composition values carry
    // six decimals.
    const QStringList expected = {
        "Title=Analogue ✓",
        "DateTime=45123.25",
        "EffectiveGain=100",
        "MassSettlingTime=20",
        "GainSettlingTime=30",
        "Gain=9",
        "SampleRate=4",
        "dspGain=2",
        "dspDecimation=2000",
        "SEMVoltage=1250.5",
        "SEM=true",
        "Units=  2",
        "Kind=2",
        "Temperature=23.456",
        "Noise=1.5E-14",
        "Saturation=2E-6",
        "InstrumentSerial=VX-1",
        "QuadSerial=Q-2",
        "ScanSettingsXML=<settings><gain>3</gain></settings>",
        "Location=Lab 3",
        "Coordinates=51.5N 0.1W",
        "Notes=scan notes",
        "Pressure=3.25E-7",
        "Assumed=",
        "Assumed/Gas=Nitrogen",
        "Excluded=",
        "Excluded/Gas=Helium",
        "Composition=",
        "Composition/Unknown=10.000000",
        "Composition/Ingredients=",
        "Composition/Ingredients/Ingredient=",
        "Composition/Ingredients/Ingredient/Name=Nitrogen",
        "Composition/Ingredients/Ingredient/Amount=70.000000",
        "Composition/Ingredients/Ingredient/Confidence=0.900000",
        "Composition/Ingredients/Ingredient=",
        "Composition/Ingredients/Ingredient/Name=Oxygen",
        "Composition/Ingredients/Ingredient/Amount=20.000000",
        "Composition/Ingredients/Ingredient/Confidence=0.500000",
    };
    EXPECT_EQ(firstScan, expected);
}

// The first six Describe lines cover the study fields and the scan count; with the unmarked scan
// left out, only two of the three scans reach the file.
TEST_F(StudyFile, RoundTripKeepsEveryStoredField) {
    TStudy study;
    FillRichStudy(study);
    const QString file = Folder.Path(QStringLiteral("rich.kzcs"));
    study.SaveToXMLFile(file, true);

    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    const QStringList lines = Describe(loaded);
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{"Title=Chamber <A> & B", "DateTime=45123.5", "Originator=Dr. Ö. Example",
                           "Notes=line one\r\nline two", "Kind=2", "Scans=2"}))
        << "the scan not marked for export is left out";
    EXPECT_TRUE(lines.contains("Scan0.Settings=45123.25 100 20 30 9 4 2 2000 1250.5"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Scan0.Flags=1 0 2"));
    EXPECT_TRUE(lines.contains("Scan0.Assumed=Nitrogen"));
    // The 0.9 confidence is formatted with the same Number helper the expectation uses.
    EXPECT_TRUE(lines.contains("Scan0.Composition=10;Nitrogen 70 70 " + Number(0.9) + ";Oxygen 20 20 0.5"));
    EXPECT_TRUE(lines.contains("Scan1.Kind=4"));
    const TScannedData* trend = loaded.GetItem(1);
    ASSERT_EQ(trend->Count(), 2);
    // The trend mass keeps its eight written decimals exactly.
    EXPECT_EQ(trend->GetItem(1)->Mass(), 45123.50001157);
    EXPECT_EQ(trend->GetItem(1)->Intensity(), 2e-9);

    // What was read is written again unchanged, and the element tree reads it the same way.
    const QString again = Folder.Path(QStringLiteral("again.kzcs"));
    // Saving what was loaded must give the same bytes as the first save, and loading through a
    // TxmlDocument must describe the same study as loading directly.
    loaded.SaveToXMLFile(again, true);
    EXPECT_EQ(FileBytes(again).toHex(), FileBytes(file).toHex());
    TxmlDocument document;
    document.Load(file, true);
    TStudy viaTree;
    viaTree.Load(document);
    EXPECT_EQ(Describe(viaTree), lines);
}

// The uncompressed form is XML text that starts with the declaration; both forms must load into
// studies that Describe identically.
TEST_F(StudyFile, TheTextFormGoesThroughTheTree) {
    TStudy study;
    FillRichStudy(study);
    const QString compressed = Folder.Path(QStringLiteral("a.kzcs"));
    const QString text = Folder.Path(QStringLiteral("a.xml"));
    study.SaveToXMLFile(compressed, true);
    study.SaveToXMLFile(text, false);
    EXPECT_TRUE(FileBytes(text).startsWith("<?xml"));
    TStudy fromCompressed;
    TStudy fromText;
    fromCompressed.LoadFromXMLFile(compressed, true);
    fromText.LoadFromXMLFile(text, false);
    EXPECT_EQ(Describe(fromText), Describe(fromCompressed));
}

// The decimals of a mass depend on the study kind: skTrends keeps eight, the other kinds here keep
// two, and what loads back is the rounded text, so 43831.123 returns as 43831.12.
TEST_F(StudyFile, ReadingNumbers) {
    struct {
        const char* What;
        TStudyKind Kind;
        double Mass;
        const char* MassText;
        double ReadBack;
    } const cases[] = {
        {"histogram: two decimals", skHistogram, 28.016, "28.02", 28.02},
        {"analogue: two decimals", skAnalogue, 28.016, "28.02", 28.02},
        {"trends: eight decimals", skTrends, 43831.5, "43831.50000000", 43831.5},
        {"library trends: two decimals", skLibraryTrends, 43831.123, "43831.12", 43831.12},
    };
    for (const auto& c : cases) {
        TStudy study;
        study.SetKind(c.Kind);
        study.AddScan()->Add(c.Mass, 0.000000001234);
        const QStringList lines = TLayoutReader(StudyBytes(study)).Lines();
        const QString prefix = QStringLiteral("AdvancedList_XML_DOCUMENT/Scans/Scan/Peaks/Peak/");
        EXPECT_TRUE(lines.contains(prefix + "Mass=" + c.MassText)) << c.What;
        EXPECT_TRUE(lines.contains(prefix + "Intensity=1.23400000E-009")) << c.What;

        // Every round reuses the same file name, and each save replaces the last.
        const QString file = Folder.Path(QStringLiteral("n.kzcs"));
        study.SaveToXMLFile(file, true);
        TStudy loaded;
        loaded.LoadFromXMLFile(file, true);
        EXPECT_EQ(loaded.GetItem(0)->GetItem(0)->Mass(), c.ReadBack) << c.What;
    }
}

// A scan with only a title and one reading writes none of these elements; each line is checked by
// its last path segment, so nested elements count too.
TEST_F(StudyFile, ZeroSettingsAndEmptyNotesAreLeftOut) {
    TStudy study;
    TScannedData* scan = study.AddScan();
    scan->SetTitle(QStringLiteral("Only a title"));
    scan->Add(1, 1e-10);
    const QStringList lines = TLayoutReader(StudyBytes(study)).Lines();
    for (const char* element : {"DateTime", "EffectiveGain", "MassSettlingTime", "GainSettlingTime", "Gain",
                                "SampleRate", "dspGain", "dspDecimation", "SEMVoltage", "SEM", "AutoRange",
                                "Units", "Notes", "ScanSettingsXML", "Assumed", "Excluded"}) {
        for (const QString& line : lines)
            EXPECT_FALSE(line.section('/', -1).startsWith(QString::fromLatin1(element) + "="))
                << line.toStdString();
    }
    const QString file = Folder.Path(QStringLiteral("z.kzcs"));
    study.SaveToXMLFile(file, true);
    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetItem(0)->Title(), QStringLiteral("Only a title"));
    EXPECT_EQ(loaded.GetItem(0)->GetItem(0)->Intensity(), 1e-10);
}

// A note cut in the middle of an emoji is still the user's text; the study that saved it must
// load again with every reading after it.
TEST_F(StudyFile, TextCutInsideASurrogatePairSavesAndLoads) {
    // QChar(0xD83D) is a high surrogate with no low half after it, so every one of these texts
    // ends in a lone code unit.
    const QString cut = QStringLiteral("pump ") + QChar(0xD83D);
    TStudy study;
    study.SetTitle(cut);
    TScannedData* scan = study.AddScan();
    scan->SetTitle(cut);
    scan->Notes = cut;
    scan->Add(1, 1e-10);
    scan->Add(2, 2e-10);
    const QString file = Folder.Path(QStringLiteral("cut.kzcs"));
    study.SaveToXMLFile(file, true);
    TStudy loaded;
    // Loading must raise nothing and still keep both readings written after the notes.
    EXPECT_EQ(MessageOf([&] { loaded.LoadFromXMLFile(file, true); }), testsupport::kNothingRaised);
    EXPECT_EQ(loaded.Title(), cut);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetItem(0)->Notes, cut);
    ASSERT_EQ(loaded.GetItem(0)->Count(), 2);
    EXPECT_EQ(loaded.GetItem(0)->GetItem(1)->Intensity(), 2e-10);
}

// Builds the file by hand so the reader meets input the writer does not produce: gas names in
// other cases, a gas the library lacks, a lowercase ingredient element, a padded amount and the
// same gas listed twice.
TEST_F(StudyFile, CompositionIsRebuiltAndUnknownGasesGrowTheLibrary) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = QStringLiteral("AdvancedList_XML_DOCUMENT");
    TxmlNode* scan = root->NodeByPath(QStringLiteral("Scans/Scan"), true);
    scan->Write(QStringLiteral("Title"), QStringLiteral("Gases"));
    scan->NodeByPath(QStringLiteral("Peaks/Peak/Mass"), true)->SetValue(QStringLiteral("40.00"));
    scan->NodeByPath(QStringLiteral("Assumed"), true)
        ->CreateSubNode(QStringLiteral("Gas"), QStringLiteral("NITROGEN"));
    scan->NodeByPath(QStringLiteral("Assumed"), true)
        ->CreateSubNode(QStringLiteral("Gas"), QStringLiteral("Unobtainium"));
    TxmlNode* composition = scan->NodeByName(QStringLiteral("Composition"), true);
    composition->Write(QStringLiteral("Unknown"), QStringLiteral("55"));  // not read back
    TxmlNode* ingredients = composition->NodeByName(QStringLiteral("Ingredients"), true);
    const auto ingredient = [&](const char* name, const char* amount, const char* confidence) {
        TxmlNode* i = ingredients->CreateSubNode(QStringLiteral("ingredient"));
        i->Write(QStringLiteral("Name"), QString::fromUtf8(name));
        i->Write(QStringLiteral("Amount"), QString::fromLatin1(amount));
        i->Write(QStringLiteral("Confidence"), QString::fromLatin1(confidence));
    };
    ingredient("Argon", "  20.000000", "0.500000");
    ingredient("Krypton-test-only", "5.000000", "1.000000");
    // The lowercase argon merges with Argon: amounts 20 + 10 = 30, MaxAmount stays at the first
    // 20, and confidence is (0.5*20 + 0.8*10) / 30 = 18/30 = 0.6.
    ingredient("argon", "10.000000", "0.800000");
    // Puts Nitrogen into the global library so the assumed NITROGEN has a gas to match.
    LibraryGas(QStringLiteral("Nitrogen"));
    const QString file = Folder.Path(QStringLiteral("gases.kzcs"));
    document.Save(file, true);

    // Krypton-test-only must be new to the library, or the check after loading would prove
    // nothing.
    ASSERT_EQ(GasLibrary().FindGas(QStringLiteral("Krypton-test-only")), nullptr);
    TStudy study;
    study.LoadFromXMLFile(file, true);
    ASSERT_EQ(study.Count(), 1);
    const TScannedData* loaded = study.GetItem(0);
    // An assumed gas missing from the library is dropped, while an unknown gas in the composition
    // is added to the library, as checked below.
    ASSERT_EQ(loaded->AssumedGasses()->Count(), 1) << "an unknown gas is dropped";
    EXPECT_EQ(loaded->AssumedGasses()->Items(0), GasLibrary().FindGas(QStringLiteral("Nitrogen")));

    const TGassesComposition* c = loaded->Composition();
    // The stored Unknown of 55 is ignored and recomputed from the ingredients.
    EXPECT_DOUBLE_EQ(c->Unknown, 65) << "100 - 20 - 5 - 10";
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(c->Items(0)->Gas->Name, QStringLiteral("Argon"));
    EXPECT_DOUBLE_EQ(c->Items(0)->Amount, 30);
    EXPECT_DOUBLE_EQ(c->Items(0)->MaxAmount, 20) << "the first amount";
    EXPECT_DOUBLE_EQ(c->Items(0)->Confidence, (0.5 * 20 + 10 * 0.8) / 30);
    EXPECT_EQ(c->Items(1)->Gas->Name, QStringLiteral("Krypton-test-only"));

    TGas* argon = GasLibrary().FindGas(QStringLiteral("Argon"));
    ASSERT_NE(argon, nullptr);
    EXPECT_EQ(c->Items(0)->Gas, argon);
    EXPECT_NE(GasLibrary().FindGas(QStringLiteral("Krypton-test-only")), nullptr);
    // A second load finds Krypton-test-only already there, so the library keeps its count.
    const int gases = GasLibrary().Count();
    TStudy again;
    again.LoadFromXMLFile(file, true);
    EXPECT_EQ(GasLibrary().Count(), gases) << "a known gas is not added again";
}

// A composition saved with 20 of argon loads back with Unknown 80, and the library finds the gas
// by its lowercase name.
TEST_F(StudyFile, TheArgonExample) {
    TStudy study;
    study.AddScan()->Composition()->AddIngredient(LibraryGas(QStringLiteral("Argon")), 20, 1);
    const QString file = Folder.Path(QStringLiteral("argon.kzcs"));
    study.SaveToXMLFile(file, true);
    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    EXPECT_DOUBLE_EQ(loaded.GetItem(0)->Composition()->Unknown, 80);
    EXPECT_NE(GasLibrary().FindGas(QStringLiteral("argon")), nullptr);
}

// A missing file raises nothing; the study ends as Clear leaves it: scans, title, kind and owner
// reset, and the date, originator and notes kept from FillRichStudy.
TEST_F(StudyFile, MissingFileGivesAnEmptyStudyAndKeepsWhatClearKeeps) {
    TStudy study;
    FillRichStudy(study);
    study.Owner = QStringLiteral("window");
    study.LoadFromXMLFile(Folder.Path(QStringLiteral("absent.kzcs")), true);
    EXPECT_EQ(study.Count(), 0);
    EXPECT_EQ(study.Title(), QString());
    EXPECT_EQ(study.Kind(), skUnknown);
    EXPECT_EQ(study.Owner, QString());
    EXPECT_EQ(study.DateTime(), 45123.5);
    EXPECT_EQ(study.UserFullName, QStringLiteral("Dr. Ö. Example"));
    EXPECT_EQ(study.Notes, QStringLiteral("line one\r\nline two"));
}

// A reading may carry a Time element in place of Mass; it is read as a date-time and stored as the
// mass, so 2 January 2020 at 6 AM becomes 43832.25 days. The second reading spells PEAK and mass
// in other cases.
TEST_F(StudyFile, ReadsTimeElementsInPlaceOfMass) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("AdvancedList_XML_DOCUMENT");
    TxmlNode* peak = document.Root()->NodeByPath(QStringLiteral("Scans/Scan/Peaks/Peak"), true);
    peak->Write(QStringLiteral("Time"), QStringLiteral("1/2/2020 6:00:00 AM"));
    peak->Write(QStringLiteral("Intensity"), QStringLiteral("2E-9"));
    TxmlNode* second = document.Root()->NodeByPath(QStringLiteral("Scans/Scan/Peaks"))->CreateSubNode("PEAK");
    second->Write(QStringLiteral("mass"), QStringLiteral("3.5"));
    const QString file = Folder.Path(QStringLiteral("time.kzcs"));
    document.Save(file, true);

    TStudy study;
    study.LoadFromXMLFile(file, true);
    ASSERT_EQ(study.Count(), 1);
    ASSERT_EQ(study.GetItem(0)->Count(), 2);
    EXPECT_DOUBLE_EQ(study.GetItem(0)->GetItem(0)->Mass(), 43832.25);
    EXPECT_EQ(study.GetItem(0)->GetItem(0)->Intensity(), 2e-9);
    EXPECT_EQ(study.GetItem(0)->GetItem(1)->Mass(), 3.5) << "names match without regard to case";
    EXPECT_EQ(study.GetItem(0)->GetItem(1)->Intensity(), 0) << "a missing intensity reads as 0";
    // Total is the sum of intensities, 2e-9 + 0.
    EXPECT_EQ(study.GetItem(0)->Total, 2e-9) << "the total is recomputed";
}

// Names are numbered as they first appear: the root 1, Title 2, Scans 3, Scan 4, Peaks 5, Peak 6,
// Mass 7 and Intensity 8, which the closing words below use.
TEST_F(StudyFile, ReadsTheOlderFormWithUtf8Strings) {
    // The older signature word, then 8-bit strings: a length byte and UTF-8.
    QByteArray bytes = Integer(0x0F0F0F0F);
    // Appends one bare 16-bit word, used for the closing codes.
    const auto word = [&](int value) { bytes += Word(quint16(value)); };
    // Every element here brings its name as new, with index 0 in front of the name and the value.
    const auto element = [&](const QByteArray& name, const QByteArray& value) {
        bytes += Word(0) + Narrow(name) + Narrow(value);
    };
    element("AdvancedList_XML_DOCUMENT", "");
    element("Title", "K\xC3\xB6nig");  // 2
    word(0x8002);
    element("Scans", "");  // 3
    element("Scan", "");   // 4
    element("Peaks", "");  // 5
    element("Peak", "");   // 6
    element("Mass", "12.00");
    word(0x8007);
    element("Intensity", "1.5E-010");
    word(0x8008);
    // Closes Peak, Peaks, Scan, Scans and finally the root, innermost first.
    for (const int code : {6, 5, 4, 3, 1})
        word(0x8000 | code);
    const QString file = Folder.Path(QStringLiteral("older.kzcs"));
    WriteFileBytes(file, bytes);

    TStudy study;
    study.LoadFromXMLFile(file, true);
    EXPECT_EQ(study.Title(), QStringLiteral("König"));
    ASSERT_EQ(study.Count(), 1);
    ASSERT_EQ(study.GetItem(0)->Count(), 1);
    EXPECT_EQ(study.GetItem(0)->GetItem(0)->Mass(), 12);
    EXPECT_EQ(study.GetItem(0)->GetItem(0)->Intensity(), 1.5e-10);
}

// ---- Damaged files ----

struct TDamage {
    // Damage turns the good bytes into the damaged ones; ScansKept is how many scans the study
    // must hold after the failed load.
    const char* What;
    std::function<QByteArray(const QByteArray& good)> Damage;
    int ScansKept;
};

// The source has three scans of ten readings each, at masses s*100 + k, so a kept scan can be
// checked for completeness.
TEST_F(StudyFile, DamageRaisesTheDocumentReadersErrorAndKeepsWhatPrecedesIt) {
    TStudy source;
    source.SetTitle(QStringLiteral("Three"));
    for (int s = 0; s < 3; ++s) {
        TScannedData* scan = source.AddScan();
        for (int k = 0; k < 10; ++k)
            scan->Add(s * 100 + k, 1e-10);
    }
    const QByteArray good = StudyBytes(source);

    // Fifteen bytes are one short of the four 32-bit signature words, and a changed first byte
    // breaks the first word, so neither keeps a scan; dropping the last seven bytes leaves all
    // three scans started, and cutting just past half leaves two.
    const TDamage cases[] = {
        {"1 to 15 bytes", [](const QByteArray& g) { return g.left(15); }, 0},
        {"wrong signature", [](const QByteArray& g) { return QByteArray(g).replace(0, 1, "\x1E"); }, 0},
        {"cut in the third scan", [](const QByteArray& g) { return g.left(g.size() - 7); }, 3},
        {"cut in the middle", [](const QByteArray& g) { return g.left(g.size() / 2 + 1); }, 2},
        {"a closing code of another name",
         [](const QByteArray& g) {
             QByteArray d(g);
             // The last word closes the root; make it close Scans instead.
             const int scansCode = 5;
             // Overwrites the first byte of the final closing word, which in a little-endian word
             // holds the index.
             d[d.size() - 2] = char(scansCode);
             return d;
         },
         3},
    };
    for (const TDamage& c : cases) {
        const QByteArray damaged = c.Damage(good);
        TxmlDocument document;
        // The expected message is whatever TxmlDocument raises on the same bytes, so the study
        // loader must fail exactly as the document reader does.
        const QString expected = MessageOf([&] { document.LoadFromBytes(damaged, true); });
        ASSERT_NE(expected, kNothingRaised) << c.What;

        const QString file = Folder.Path(QStringLiteral("damaged.kzcs"));
        WriteFileBytes(file, damaged);
        TStudy study;
        EXPECT_EQ(MessageOf([&] { study.LoadFromXMLFile(file, true); }), expected) << c.What;
        EXPECT_EQ(study.Count(), c.ScansKept) << c.What;
        // Every kept scan but the last must be complete; the last one may have been cut among its
        // readings.
        for (int i = 0; i + 1 < study.Count(); ++i)
            EXPECT_EQ(study.GetItem(i)->Count(), 10) << c.What << ": complete scans keep every reading";
        if (c.ScansKept > 0) {
            EXPECT_EQ(study.Title(), QStringLiteral("Three")) << c.What;
        }
    }
}

// The second scan's middle reading has only an Intensity. Loading stops there with the message,
// keeping the first scan and the second scan's first reading; the third reading is never read.
TEST_F(StudyFile, APeakWithoutMassOrTimeFailsAndKeepsTheReadingsBefore) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("AdvancedList_XML_DOCUMENT");
    TxmlNode* scans = document.Root()->NodeByName(QStringLiteral("Scans"), true);
    TxmlNode* first = scans->CreateSubNode(QStringLiteral("Scan"));
    first->Write(QStringLiteral("Title"), QStringLiteral("first"));
    first->NodeByPath(QStringLiteral("Peaks/Peak/Mass"), true)->SetValue(QStringLiteral("1.00"));
    TxmlNode* second = scans->CreateSubNode(QStringLiteral("Scan"));
    second->Write(QStringLiteral("Title"), QStringLiteral("second"));
    TxmlNode* peaks = second->NodeByName(QStringLiteral("Peaks"), true);
    peaks->CreateSubNode(QStringLiteral("Peak"))->Write(QStringLiteral("Mass"), QStringLiteral("2.00"));
    peaks->CreateSubNode(QStringLiteral("Peak"))->Write(QStringLiteral("Intensity"), QStringLiteral("1E-9"));
    peaks->CreateSubNode(QStringLiteral("Peak"))->Write(QStringLiteral("Mass"), QStringLiteral("4.00"));
    const QString file = Folder.Path(QStringLiteral("nomass.kzcs"));
    document.Save(file, true);

    TStudy study;
    EXPECT_EQ(MessageOf([&] { study.LoadFromXMLFile(file, true); }),
              QStringLiteral("No time or mass subnode found!"));
    ASSERT_EQ(study.Count(), 2);
    EXPECT_EQ(study.GetItem(0)->Count(), 1);
    EXPECT_EQ(study.GetItem(1)->Count(), 1);
    EXPECT_EQ(study.GetItem(1)->Title(), QStringLiteral("second"));

    // The same failure through the element tree must leave the same partial study.
    TStudy viaTree;
    EXPECT_EQ(MessageOf([&] {
                  TxmlDocument d;
                  d.Load(file, true);
                  viaTree.Load(d);
              }),
              QStringLiteral("No time or mass subnode found!"));
    EXPECT_EQ(Describe(viaTree), Describe(study)) << "the same as through the element tree";
}

// A comma is not taken as a decimal separator; the message names the failing conversion and the
// text, followed by two CRLFs.
TEST_F(StudyFile, AnUnparsableNumberNamesItself) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("AdvancedList_XML_DOCUMENT");
    document.Root()
        ->NodeByPath(QStringLiteral("Scans/Scan/Peaks/Peak/Mass"), true)
        ->SetValue(QStringLiteral("12,5"));
    const QString file = Folder.Path(QStringLiteral("comma.kzcs"));
    document.Save(file, true);
    TStudy study;
    EXPECT_TRUE(MessageOf([&] {
                    study.LoadFromXMLFile(file, true);
                }).startsWith(QStringLiteral("TransportStrToFloat failed for 12,5\r\n\r\n")));
}

// ---- Progress ----

class TRecordingEvents : public TCustomGlobalEvents {
public:
    // One SetMainProgress call as it was received.
    struct TCall {
        QString Title;
        double Progress;
    };
    // Records first, then throws once more than ThrowAt calls have arrived; with ThrowAt at -1 it
    // never throws.
    void SetMainProgress(const QString& Title, double progress) override {
        Calls.push_back({Title, progress});
        if (ThrowAt >= 0 && int(Calls.size()) > ThrowAt)
            throw Exception(QStringLiteral("interrupted"));
    }
    std::vector<TCall> Calls;
    int ThrowAt = -1;
};

class StudyFileProgress : public StudyFile {
protected:
    // Installs the recording events for the whole process; TearDown removes them so tests that
    // expect no global events find none.
    void SetUp() override {
        auto events = std::make_unique<TRecordingEvents>();
        Events = events.get();
        SetGlobalEvents(std::move(events));
    }
    void TearDown() override { SetGlobalEvents(nullptr); }
    TRecordingEvents* Events = nullptr;
};

// Saving reports once per marked scan, with the scan's position over all three scans: 1/3, then
// 3/3 since the second is skipped. Loading the two saved scans reports 1/2 and 2/2.
TEST_F(StudyFileProgress, ExportingAndImportingEachScan) {
    TStudy study;
    FillRichStudy(study);  // three scans, the second not marked
    const QString file = Folder.Path(QStringLiteral("p.kzcs"));
    study.SaveToXMLFile(file, true);
    ASSERT_EQ(Events->Calls.size(), 2u);
    EXPECT_EQ(Events->Calls[0].Title, QStringLiteral("Exporting study"));
    EXPECT_DOUBLE_EQ(Events->Calls[0].Progress, 1.0 / 3);
    EXPECT_DOUBLE_EQ(Events->Calls[1].Progress, 3.0 / 3);

    Events->Calls.clear();
    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    ASSERT_EQ(Events->Calls.size(), 2u);
    EXPECT_EQ(Events->Calls[0].Title, QStringLiteral("Importing study"));
    EXPECT_DOUBLE_EQ(Events->Calls[0].Progress, 0.5);
    EXPECT_DOUBLE_EQ(Events->Calls[1].Progress, 1.0);
}

TEST_F(StudyFileProgress, AnInterruptedSaveLeavesTheOldFile) {
    TStudy old;
    old.SetTitle(QStringLiteral("old"));
    old.AddScan()->Add(1, 1);
    const QString file = Folder.Path(QStringLiteral("keep.kzcs"));
    old.SaveToXMLFile(file, true);
    const QByteArray before = FileBytes(file);

    TStudy study;
    FillRichStudy(study);
    Events->Calls.clear();
    Events->ThrowAt = 1;  // while the second marked scan is about to be written
    // The second progress call throws, and the exception leaves SaveToXMLFile with its message
    // intact.
    EXPECT_EQ(MessageOf([&] { study.SaveToXMLFile(file, true); }), QStringLiteral("interrupted"));
    // The old file must keep its exact bytes and stay the only entry in the folder.
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(Folder.Entries(), QStringList{QStringLiteral("keep.kzcs")}) << "no temporary file is left";
}

// Save and load run with no GlobalEvents installed; the unmarked scan leaves two scans in the
// file.
TEST(StudyFileWithoutEvents, SavingShowsNoProgressAndNeedsNoHooks) {
    ASSERT_EQ(GlobalEvents(), nullptr);
    TTempFolder folder;
    TStudy study;
    FillRichStudy(study);
    const QString file = folder.Path(QStringLiteral("quiet.kzcs"));
    study.SaveToXMLFile(file, true);
    TStudy loaded;
    loaded.LoadFromXMLFile(file, true);
    EXPECT_EQ(loaded.Count(), 2);
}

// The file sits under a top-level folder that does not exist, so creating it fails and the message
// starts with this fixed text.
TEST(StudyFileErrors, AFolderThatDoesNotExistCannotBeWritten) {
    TStudy study;
    study.AddScan()->Add(1, 1);
    const QString file = QStringLiteral("/nonexistent-folder-for-sorell/x.kzcs");
    EXPECT_TRUE(MessageOf([&] {
                    study.SaveToXMLFile(file, true);
                }).startsWith(QStringLiteral("Unable to create file ")));
}

}  // namespace
