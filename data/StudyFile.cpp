// The study file in its compressed form, written and read element by element. A study holds up
// to millions of readings, three elements each; building them all as a tree first would cost far
// more than the file itself. The header and footer pieces, small and many-named, still go
// through the element tree and the list's hooks, so both ways give the same file and the same
// study; only the readings are streamed.
#include "data/StudyFile.h"

#include <algorithm>
#include <vector>

#include <QFile>

#include "data/Studies.h"
#include "data/StudyNumbers.h"
#include "data/StudyProgress.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberFormats.h"
#include "foundation/xmlCompressedStream.h"
#include "foundation/xmlDocument.h"

namespace {

// ---- Writing ----

class TStudyWriter {
public:
    TStudyWriter(TStudy& study, QIODevice& device)
        : FStudy(study)
        , FWriter(device)
        , FRoot(FWriter.NameHandle(study.xmlRootName))
        , FScans(FWriter.NameHandle(study.xmlSubListName))
        , FScan(FWriter.NameHandle(study.xmlItemName))
        , FPeaks(FWriter.NameHandle(QStringLiteral("Peaks")))
        , FPeak(FWriter.NameHandle(QStringLiteral("Peak")))
        , FMass(FWriter.NameHandle(QStringLiteral("Mass")))
        , FIntensity(FWriter.NameHandle(QStringLiteral("Intensity"))) {}

    void Write() {
        FWriter.BeginElement(FRoot);
        TxmlNode header;
        FStudy.SaveHeader(&header);
        FWriter.WriteChildren(header);
        FWriter.BeginElement(FScans);
        for (int i = 0; i < FStudy.Count(); ++i) {
            FWriter.BeginElement(FScan);
            TScannedData* scan = FStudy.GetItem(i);
            if (scan->MarkedForExport) {
                studyprogress::ScanExported(i, FStudy.Count());
                WriteScan(*scan);
            }
            FWriter.EndElement();
        }
        FWriter.EndElement();
        TxmlNode footer;
        FStudy.SaveFooter(&footer);
        FWriter.WriteChildren(footer);
        FWriter.EndElement();
        FWriter.Finish();
    }

private:
    void WriteScan(TScannedData& scan) {
        TxmlNode header;
        scan.SaveHeader(&header);
        FWriter.WriteChildren(header);
        FWriter.BeginElement(FPeaks);
        const bool trends = scan.Kind() == skTrends;
        char text[studynumbers::kTextCapacity];
        for (int i = 0; i < scan.Count(); ++i) {
            const TPeak* peak = scan.GetItem(i);
            FWriter.BeginElement(FPeak);
            FWriter.LeafElementAscii(FMass, studynumbers::MassText(peak->Mass(), trends, text));
            FWriter.LeafElementAscii(FIntensity, studynumbers::IntensityText(peak->Intensity(), text));
            FWriter.EndElement();
        }
        FWriter.EndElement();
        TxmlNode footer;
        scan.SaveFooter(&footer);
        FWriter.WriteChildren(footer);
    }

    TStudy& FStudy;
    TxmlCompressedWriter FWriter;
    const int FRoot;
    const int FScans;
    const int FScan;
    const int FPeaks;
    const int FPeak;
    const int FMass;
    const int FIntensity;
};

// ---- Reading ----

// What an element name means to the reader; names match without regard to case, as the
// element tree's lookups do.
enum TRole : quint8 { roUnresolved, roOther, roScans, roScan, roPeaks, roPeak, roMass, roTime, roIntensity };

class TRoles {
public:
    TRole Of(const TxmlCompressedReader& reader) {
        const auto code = static_cast<size_t>(reader.Code());
        if (code >= FRoles.size())
            FRoles.resize(code + 1, roUnresolved);
        if (FRoles[code] == roUnresolved)
            FRoles[code] = Resolve(reader.Name());
        return FRoles[code];
    }

private:
    static TRole Resolve(const QString& name) {
        static const struct {
            const char* name;
            TRole role;
        } kRoles[] = {{"Scans", roScans}, {"Scan", roScan}, {"Peaks", roPeaks},        {"Peak", roPeak},
                      {"Mass", roMass},   {"Time", roTime}, {"Intensity", roIntensity}};
        for (const auto& entry : kRoles)
            if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
                return entry.role;
        return roOther;
    }

    std::vector<TRole> FRoles;
};

// The root's elements other than the scans, and how many elements the scans element holds.
// Found by a first pass over the whole file, so the study's header is known before the first
// scan is added (which takes the study's title, date and kind), wherever the file puts it.
struct TStudyOutline {
    TxmlNode Header;
    int ScanElements = 0;
    // The first pass met damage: the main pass meets it too and raises there, after keeping
    // what precedes it.
    bool Damaged = false;
    QString Error;
};

void Outline(QByteArrayView data, TStudyOutline& outline) {
    try {
        TxmlCompressedReader reader(data);
        TRoles roles;
        if (reader.Next() != TxmlCompressedReader::ctStart)
            return;
        bool scansSeen = false;
        for (;;) {
            const TxmlCompressedReader::TToken token = reader.Next();
            if (token != TxmlCompressedReader::ctStart)
                return;
            if (!scansSeen && roles.Of(reader) == roScans) {
                scansSeen = true;
                while (reader.Next() == TxmlCompressedReader::ctStart) {
                    ++outline.ScanElements;
                    reader.SkipElement();
                }
                continue;
            }
            TxmlNode* child = outline.Header.CreateSubNode(reader.Name());
            child->SetValue(reader.Value());
            reader.ReadChildren(*child);
        }
    } catch (const Exception& e) {
        outline.Damaged = true;
        outline.Error = e.Message();
    }
}

class TStudyReader {
public:
    TStudyReader(TStudy& study, QByteArrayView data)
        : FStudy(study)
        , FReader(data) {}

    // `scanElements`: the elements the scans element holds, for the progress.
    void Read(int scanElements) {
        FScanElements = scanElements;
        if (FReader.Next() != TxmlCompressedReader::ctStart)
            return;
        bool scansSeen = false;
        while (FReader.Next() == TxmlCompressedReader::ctStart) {
            if (!scansSeen && FRoles.Of(FReader) == roScans) {
                scansSeen = true;
                ReadScans();
            } else {
                FReader.SkipElement();
            }
        }
    }

private:
    void ReadScans() {
        int read = 0;
        while (FReader.Next() == TxmlCompressedReader::ctStart) {
            if (FRoles.Of(FReader) != roScan) {
                FReader.SkipElement();
                continue;
            }
            ReadScan(*FStudy.AddScan());
            ++read;
            studyprogress::ScanImported(read, std::max(read, FScanElements));
        }
    }

    void ReadScan(TScannedData& scan) {
        TxmlNode meta;
        try {
            bool peaksSeen = false;
            while (FReader.Next() == TxmlCompressedReader::ctStart) {
                if (!peaksSeen && FRoles.Of(FReader) == roPeaks) {
                    peaksSeen = true;
                    ReadPeaks(scan);
                    continue;
                }
                TxmlNode* child = meta.CreateSubNode(FReader.Name());
                child->SetValue(FReader.Value());
                FReader.ReadChildren(*child);
            }
        } catch (const Exception&) {
            // Keep what the scan's own elements said, as far as they were read.
            try {
                scan.LoadHeader(&meta);
            } catch (const Exception&) {
            }
            throw;
        }
        scan.LoadHeader(&meta);
        scan.LoadFooter(&meta);
        scan.AfterLoad();
    }

    void ReadPeaks(TScannedData& scan) {
        const bool wide = FReader.Wide();
        while (FReader.Next() == TxmlCompressedReader::ctStart) {
            if (FRoles.Of(FReader) != roPeak) {
                FReader.SkipElement();
                continue;
            }
            QByteArrayView mass;
            QByteArrayView time;
            QByteArrayView intensity;
            bool hasMass = false;
            bool hasTime = false;
            bool hasIntensity = false;
            while (FReader.Next() == TxmlCompressedReader::ctStart) {
                switch (FRoles.Of(FReader)) {
                case roMass:
                    if (!hasMass) {
                        mass = FReader.ValueBytes();
                        hasMass = true;
                    }
                    break;
                case roTime:
                    if (!hasTime) {
                        time = FReader.ValueBytes();
                        hasTime = true;
                    }
                    break;
                case roIntensity:
                    if (!hasIntensity) {
                        intensity = FReader.ValueBytes();
                        hasIntensity = true;
                    }
                    break;
                default:
                    break;
                }
                FReader.SkipElement();
            }
            double x = 0;
            if (hasMass)
                x = studynumbers::TransportNumber(mass, wide);
            else if (hasTime)
                x = TransportStrToDateTime(FReader.Decode(time));
            else
                throw Exception(QStringLiteral("No time or mass subnode found!"));
            scan.Add(x, hasIntensity ? studynumbers::TransportNumber(intensity, wide) : 0);
        }
    }

    TStudy& FStudy;
    TxmlCompressedReader FReader;
    TRoles FRoles;
    int FScanElements = 0;
};

}  // namespace

namespace studyfile {

void Write(TStudy& study, QIODevice& device) {
    TStudyWriter(study, device).Write();
}

void Read(TStudy& study, QByteArrayView data) {
    // A file that is not in the compressed form fails here, before the study's header changes.
    TStudyReader reader(study, data);
    TStudyOutline outline;
    Outline(data, outline);
    study.LoadHeader(&outline.Header);
    reader.Read(outline.ScanElements);
    // Damage the main pass passed over (in a value it had no need to decode) still fails the load.
    if (outline.Damaged)
        throw Exception(outline.Error);
    study.LoadFooter(&outline.Header);
    study.AfterLoad();
}

}  // namespace studyfile

void TStudy::SaveToXMLFile(const QString& FileName, bool Compressed) {
    if (!Compressed) {
        TScans::SaveToXMLFile(FileName, Compressed);
        return;
    }
    CurrentFileName = FileName;
    TAtomicFileWriter file(FileName);
    studyfile::Write(*this, file.Device());
    file.Commit();
}

void TStudy::LoadFromXMLFile(const QString& FileName, bool Compressed) {
    if (!Compressed) {
        TScans::LoadFromXMLFile(FileName, Compressed);
        return;
    }
    Clear();
    CurrentFileName = FileName;
    if (!FileExistsQuiet(FileName))
        return;
    studyfile::Read(*this, OpenFileStream(FileName)->readAll());
}
