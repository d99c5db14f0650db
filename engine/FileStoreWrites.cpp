// The file store's write side: deleting a file (its sectors go to the front of the free
// chain, or right behind sector 0 when the chain starts there), writing a file along the free
// chain, and the sector and segment writes both use.
// The table is written back into its own sectors after every change, and the command that
// made the change answers only when that is done.
#include <QRegularExpression>

#include "engine/CommandCodes.h"
#include "engine/FileStoreCommands.h"
#include "engine/FileStoreSteps.h"
#include "engine/VexoCommands.h"
#include "engine/vexoFAT.h"
#include "foundation/Compression.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace vexo::filestore {

namespace {

// A SET SECTOR queued by a segment write goes on with the chain of the sector before it.
constexpr int ContinuesChain = 1;

// The command text after its third word, as the system's Trim leaves it.
QString TextAfterThirdWord(const QString& Text) {
    static const QRegularExpression words(
        QStringLiteral("^[ \\t\\r\\n]*(?:[^ \\t\\r\\n]+[ \\t\\r\\n]*){0,3}"));
    QString rest = Text.mid(words.match(Text).capturedEnd());
    qsizetype first = 0;
    qsizetype last = rest.size();
    while (first < last && rest[first].unicode() <= ' ') {
        ++first;
    }
    while (last > first && rest[last - 1].unicode() <= ' ') {
        --last;
    }
    return rest.mid(first, last - first);
}

QString SegmentText(int Address, const QByteArray& Data) {
    return QStringLiteral("SET SECTOR_SEGMENT %1 %2").arg(Address).arg(Base64Encode(Data));
}

}  // namespace

// ---- CLEAR FILE name (305, 306) ----

TPrepareResult PrepareClearFile(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TFat& fat = Fat(Context);
    const QString name = command.ParamAsString(0);
    // A chain ends at pointer 0, so sector 0 can never be the next sector of another: a free
    // chain that starts at sector 0 cannot be put behind a deleted file. The file's sectors
    // go in right behind sector 0 instead, which keeps every free sector on the chain.
    const bool behindSectorZero = BehindSectorZero(command) == 1;
    switch (command.Stage) {
    case 0: {
        Context.Commands.AddChildCommandBefore(ecFatEnsure, &command);
        ++command.Stage;
        return prRestart;
    }
    case 1: {
        if (fat.State != fsLoaded) {
            return Fail(Context, QStringLiteral("FAT not loaded"));
        }
        const TFatEntry* entry = fat.FindFile(name, true);
        if (!entry) {
            command.Finished(QStringLiteral("OK"));
            return prProceed;
        }
        if (fat.FirstFreeSector == 0 && fat.FreeSectors() > 0 && entry->FirstSector != 0) {
            BehindSectorZero(command) = 1;
            return RunTextsFirst(Context, {QStringLiteral("READ SECTOR_HEADER 0")});
        }
        ++command.Stage;
        return prRestart;
    }
    case 2: {
        const TFatEntry* entry = fat.FindFile(name, true);
        if (!entry) {
            return Fail(Context, QStringLiteral("FAT not loaded"));
        }
        // A deleted file's chain is walked to its last sector, which is then linked to the
        // old free chain: the file's sectors join the front of the free chain.
        fat.StartChain(entry->FirstSector, fat.SectorCount - 1);
        if (behindSectorZero) {
            fat.PreviousFirstFreeSector = fat.LoadedSector.NextSector;
        } else {
            fat.PreviousFirstFreeSector = fat.FirstFreeSector;
            fat.FirstFreeSector = entry->FirstSector;
        }
        // Until the table is back on the head, the mirror may not match it; a failure on the
        // way leaves it to be read again.
        fat.State = fsUnknown;
        TVexoCommand* walk = Context.Commands.AddChildCommandBefore(ecWalkDeletedChain, &command);
        SectorOf(*walk) = entry->FirstSector;
        ++command.Stage;
        return prRestart;
    }
    case 3: {
        if (behindSectorZero) {
            const TFatEntry* entry = fat.FindFile(name, true);
            if (!entry) {
                return Fail(Context, QStringLiteral("FAT not loaded"));
            }
            const int first = entry->FirstSector;
            return RunTextsFirst(Context, {SegmentText(fat.SegmentAddress(0, 0),
                                                       TFat::AddressToString(static_cast<quint16>(first)))});
        }
        ++command.Stage;
        return prRestart;
    }
    case 4: {
        fat.Remove(fat.FindFile(name, true));
        return RunTextsFirst(Context, TableWriteTexts(fat));
    }
    default:
        fat.State = fsLoaded;
        command.Finished(QStringLiteral("OK"));
        return prProceed;
    }
}

TReplyResult ReplyWalkDeletedChain(TCommandContext& Context, QString&) {
    TFat& fat = Fat(Context);
    const int sector = SectorOf(Context.Command);
    fat.SegmentLoaded(sector, 0, Context.Command.AnsiResponse());
    const int next = fat.LoadedSector.NextSector;
    if (next != 0) {
        fat.EnterChain(next, fat.SectorCount - 1);
        QueueNext(Context, ecWalkDeletedChain, next);
    } else {
        QueueNext(Context,
                  SegmentText(fat.SegmentAddress(sector, 0),
                              TFat::AddressToString(static_cast<quint16>(fat.PreviousFirstFreeSector))));
    }
    return rrDone;
}

// ---- SET FILE name contents (800) ----

TPrepareResult PrepareWriteFile(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TFat& fat = Fat(Context);
    const QString name = command.ParamAsString(0);
    // Compressed in memory: the scratch file the text once passed through changed nothing.
    const auto Stored = [&command] {
        return CompressBytes(TextAfterThirdWord(command.FullCommand).toLatin1(), clMax);
    };
    const auto NoSpace = [&] {
        return Fail(Context, Format("Not enough free space for file \"%s\" (%d bytes in %d sectors free)",
                                    {name, fat.FreeBytes(), fat.FreeSectors()}));
    };
    switch (command.Stage) {
    case 0:
        Context.Commands.AddChildCommandBefore(ecFatEnsure, &command);
        ++command.Stage;
        return prRestart;
    case 1: {
        // The old file goes first, but only once the new text is known to fit in what is free
        // with the old file's sectors: a refused replacement must leave the old file alone.
        if (fat.State != fsLoaded) {
            return Fail(Context, QStringLiteral("FAT not loaded"));
        }
        const int needed = fat.SectorsFor(static_cast<int>(Stored().size()));
        const TFatEntry* old = fat.FindFile(name, true);
        const int oldSectors = old ? (old->FileSize + fat.UsefulSectorSize - 1) / fat.UsefulSectorSize : 0;
        if (needed > fat.FreeSectors() + oldSectors) {
            return NoSpace();
        }
        return RunTextsFirst(Context, {QStringLiteral("CLEAR FILE ") + name});
    }
    case 2: {
        if (fat.State != fsLoaded) {
            return Fail(Context, QStringLiteral("FAT not loaded"));
        }
        const QByteArray stored = Stored();
        if (fat.SectorsFor(static_cast<int>(stored.size())) > fat.FreeSectors()) {
            return NoSpace();
        }
        fat.CreateFile(name, static_cast<int>(stored.size()));
        fat.WritingFileName = name;
        fat.WritingFileSize = static_cast<int>(stored.size());
        fat.State = fsUnknown;
        return RunTextsFirst(Context, SectorWriteTexts(-1, stored));
    }
    case 3:
        fat.Complete(name);
        fat.WritingFileName.clear();
        fat.WritingFileSize = 0;
        return RunTextsFirst(Context, TableWriteTexts(fat));
    default:
        fat.State = fsLoaded;
        command.Finished(QStringLiteral("OK"));
        return prProceed;
    }
}

// ---- SET SECTOR data (801), SET SECTOR_SEGMENT address data (802) ----

TPrepareResult PrepareWriteSector(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    if (command.Stage > 0) {
        command.Finished(QStringLiteral("OK"));
        return prProceed;
    }
    TFat& fat = Fat(Context);
    if (ChainContinued(command) != ContinuesChain) {
        fat.StartWriteChain();
    }
    const TSectorWrite write = fat.SectorWrite(Base64Decode(command.ParamAsString(0)));
    return RunTextsFirst(Context, {SegmentText(write.Address, write.Bytes)});
}

void ParseWriteSectorSegment(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const TSegmentWrite write =
        Fat(Context).SegmentWrite(command.ParamAsWord(0), Base64Decode(command.ParamAsString(1)));
    command.SendPacket = MemoryBlock(write.Address, static_cast<int>(write.Chunk.size()), write.Chunk);
}

TReplyResult ReplyWriteSectorSegment(TCommandContext& Context, QString& ReplyText) {
    TVexoCommand& command = Context.Command;
    TFat& fat = Fat(Context);
    const TSegmentWrite write =
        fat.SegmentWrite(command.ParamAsWord(0), Base64Decode(command.ParamAsString(1)));
    const int progress = fat.WritingProgress(static_cast<int>(write.Rest.size()));
    if (progress >= 0) {
        command.Progress = progress;
        command.ProgressInfo = QStringLiteral("Writing file");
    }
    if (!write.Rest.isEmpty()) {
        if (write.NextAddress >= 0) {
            QueueNext(Context, SegmentText(write.NextAddress, write.Rest));
        } else {
            // The sector is full: the rest goes into the sector its pointer names.
            const QStringList texts = SectorWriteTexts(fat.ContinuationSector(), write.Rest);
            TVexoCommand* header = QueueNext(Context, texts[0]);
            ChainContinued(*QueueNext(Context, texts[1], header)) = ContinuesChain;
        }
    }
    ReplyText = QStringLiteral("OK");
    return rrDone;
}

// ---- Parse steps of the write side ----

void ParseClearFile(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

void ParseWriteFile(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

void ParseWriteSector(TCommandContext& Context) {
    Context.Command.ParamAsString(0);
}

}  // namespace vexo::filestore
