// The file store's read side (table, files, directories, sectors), the helpers every step
// shares, and the dispatch of the store's codes to their steps.
#include "engine/FileStoreCommands.h"

#include <QDir>

#include "engine/CommandCodes.h"
#include "engine/EngineLog.h"
#include "engine/FileStoreSteps.h"
#include "engine/HeadState.h"
#include "engine/VexoCommands.h"
#include "engine/vexoFAT.h"
#include "foundation/Compression.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/StringUtils.h"

namespace vexo::filestore {

// ---- Shared ----

TFat& Fat(TCommandContext& Context) {
    // Context.Head.FAT is dereferenced unchecked, so every store step needs the head to hold a
    // table object.
    return *Context.Head.FAT;
}

// Only the low byte of Count goes out, so a count of 0x1F4 is sent as 0xF4.
QByteArray MemoryBlock(int Address, int Count, const QByteArray& Data) {
    QByteArray bytes = TFat::AddressToString(static_cast<quint16>(Address));
    bytes.append(static_cast<char>(Count & 0xFF));
    bytes.append(Data);
    return bytes;
}

namespace {

// A failure here is any of three states: failed, timed out, or parse error.
bool HasFailed(const TVexoCommand& Command) {
    return Command.State == csFailed || Command.State == csTimeout || Command.State == csParseError;
}

// The commands this one works for, nearest first, as long as they are still queued (a
// parent that has left the queue is gone).
template <typename Visit>
void ForEachWorkedFor(const TCommandContext& Context, Visit&& Visitor) {
    TVexoCommands& queue = Context.Commands;
    // The walk stops at the first parent that is no longer in the queue, even when that parent's
    // own parents are still queued.
    for (TVexoCommand* parent = Context.Command.Parent; parent && queue.IndexOf(parent) >= 0;
         parent = parent->Parent) {
        Visitor(*parent);
    }
}

}  // namespace

bool WorkFailed(const TCommandContext& Context) {
    bool failed = false;
    // Once a failure is found, the remaining parents are still visited but are no longer checked.
    ForEachWorkedFor(Context, [&](const TVexoCommand& parent) { failed = failed || HasFailed(parent); });
    return failed;
}

TPrepareResult FinishQuietly(TCommandContext& Context) {
    Context.Command.Finished(QString());
    return prProceed;
}

TPrepareResult FailWith(TCommandContext& Context, const QString& Text) {
    Context.Command.SetResponse(Text);
    // Only parents without a response take the text, so the first failure to reach a parent is the
    // one its client hears.
    ForEachWorkedFor(Context, [&](TVexoCommand& parent) {
        if (parent.Response().isEmpty()) {
            parent.SetResponse(Text);
        }
    });
    return prFail;
}

void SetFailure(TCommandContext& Context, const QString& Message) {
    FailWith(Context, QStringLiteral("!Error: %1 failed").arg(Message));
    // Only this command becomes a parse error; the parents keep their states and take only the
    // text.
    Context.Command.State = csParseError;
}

TPrepareResult Fail(TCommandContext& Context, const QString& Message) {
    SetFailure(Context, Message);
    return prFail;
}

TVexoCommand* QueueNext(TCommandContext& Context, int Code, int Sector) {
    TVexoCommand* next = Context.Commands.AddCommandAfter(Code, &Context.Command);
    // The new command inherits this command's Parent, so it works for the same command as this one
    // and not for this step.
    next->Parent = Context.Command.Parent;
    SectorOf(*next) = Sector;
    return next;
}

TVexoCommand* QueueNext(TCommandContext& Context, const QString& Text, TVexoCommand* After) {
    TVexoCommand* next = Context.Commands.AddCommandAfter(Text, After ? After : &Context.Command);
    next->Parent = Context.Command.Parent;
    return next;
}

TPrepareResult RunTextsFirst(TCommandContext& Context, const QStringList& Texts) {
    for (const QString& text : Texts) {
        // Each text is inserted just before the command, so the texts run in the given order ahead
        // of it.
        Context.Commands.AddChildCommandBefore(text, &Context.Command);
    }
    // Advancing Stage makes the command resume at its next stage when it returns to the top of the
    // queue.
    ++Context.Command.Stage;
    return prRestart;
}

QStringList SectorWriteTexts(int Sector, const QByteArray& Data) {
    // A negative sector leaves the number out, and ParseReadSectorHeader then reads the first free
    // sector.
    const QString header = Sector < 0 ? QStringLiteral("READ SECTOR_HEADER")
                                      : QStringLiteral("READ SECTOR_HEADER %1").arg(Sector);
    return {header, QStringLiteral("SET SECTOR ") + Base64Encode(Data)};
}

QStringList TableWriteTexts(const TFat& Fat) {
    return SectorWriteTexts(Fat.TableSector(), Fat.TableFile());
}

namespace {

// Puts a step in front of the command, working for it.
TVexoCommand* RunStepFirst(TCommandContext& Context, int Code, int Sector = 0, int Segment = 0) {
    TVexoCommand* step = Context.Commands.AddChildCommandBefore(Code, &Context.Command);
    SectorOf(*step) = Sector;
    SegmentOf(*step) = Segment;
    return step;
}

// ---- Table (256, 257, 258) ----

TPrepareResult PrepareEnsureFat(TCommandContext& Context) {
    if (Fat(Context).State != fsLoaded) {
        // The read is queued behind this step rather than before it, so this step finishes at once
        // and the read follows for the same parent.
        QueueNext(Context, ecReadFat, 0);
    }
    return FinishQuietly(Context);
}

// The client's READ FAT is answered once the whole table is in: the header read and the
// table file read run for it as steps, and their failure is its failure.
TPrepareResult PrepareReadFat(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Without a client socket this is the engine's own header request, which goes out with the
    // bytes ParseReadFat set.
    if (!command.Socket) {
        return prProceed;
    }
    if (command.Stage == 0) {
        // Stage 0 runs the header read as a step; at Stage 1 the table state shows whether that
        // read and the table file read queued by its reply both worked.
        RunStepFirst(Context, ecReadFat);
        ++command.Stage;
        return prRestart;
    }
    if (Fat(Context).State != fsLoaded) {
        return FailWith(Context, QStringLiteral("Failed to read FAT"));
    }
    command.Finished(QStringLiteral("OK"));
    return prProceed;
}

TReplyResult ReplyReadFat(TCommandContext& Context, QString& ReplyText) {
    TFat& fat = Fat(Context);
    try {
        // Initialize returns false for a table that is not formatted; this is logged and also
        // becomes the command's failure text.
        if (!fat.Initialize(Context.Command.AnsiResponse())) {
            Context.Log.LogError(QStringLiteral("Vexo FAT not formatted"));
            FailWith(Context, QStringLiteral("Vexo FAT not formatted"));
            return rrFail;
        }
    } catch (const Exception& e) {
        SetFailure(Context, e.Message());
        return rrFail;
    }
    // The table file read is queued behind this reply for the same parent, so a client's READ FAT
    // waits for it as well.
    QueueNext(Context, ecReadFatFile, 0);
    ReplyText = QStringLiteral("OK");
    return rrDone;
}

TPrepareResult PrepareReadFatFile(TCommandContext& Context) {
    if (Context.Command.Stage == 0) {
        // The nameless READ FILE runs first and reads the table's own chain into LoadedFile; the
        // stage after it parses that file.
        return RunTextsFirst(Context, {QStringLiteral("READ FILE")});
    }
    TFat& fat = Fat(Context);
    QString reason;
    try {
        // A false result and an exception both end in the same failure, and only an exception adds
        // a reason to the log.
        if (fat.Read(fat.LoadedFile)) {
            Context.Log.Log(Format("FAT loaded, vexo sector size %d, logical sector size %d, sector count %d",
                                   {fat.VexoSectorSize, fat.SectorSize, fat.SectorCount}));
            Context.Log.Log(fat.VerboseDir(QStringLiteral("\\")));
            return FinishQuietly(Context);
        }
    } catch (const Exception& e) {
        reason = e.Message();
    }
    Context.Log.LogError(QStringLiteral("Failed to read FAT"));
    if (!reason.isEmpty()) {
        Context.Log.LogError(reason);
    }
    return FailWith(Context, QStringLiteral("Failed to read FAT"));
}

// ---- Files (300, 301, 303, 304) ----

QString FileName(const TVexoCommand& Command) {
    return Command.ParamAsString(0, false);
}

TPrepareResult PrepareReadFile(TCommandContext& Context) {
    TFat& fat = Fat(Context);
    TVexoCommand& command = Context.Command;
    const QString name = FileName(command);
    if (command.Stage == 0) {
        // Without a name the table file itself is read: its chain starts at its own sector.
        int first = fat.TableSector();
        int size = 0;
        if (!name.isEmpty()) {
            const TFatEntry* entry = fat.FindFile(name, true);
            if (!entry) {
                return Fail(Context, QStringLiteral("File \"%1\" not found").arg(name));
            }
            first = entry->FirstSector;
            size = entry->FileSize;
        }
        // StartChain and LoadingFileSize prepare the table object for the chain that the sector
        // steps will load.
        fat.StartChain(first);
        fat.LoadingFileSize = size;
        RunStepFirst(Context, ecForgetLoadedFile);
        // Each step is inserted just before the command, so the order is forget, then read the
        // first sector, then the command: LoadedFile is emptied before any sector lands in it.
        RunStepFirst(Context, ecReadSector, first);
        ++command.Stage;
        return prRestart;
    }

    if (name.isEmpty()) {
        // A client reading without a name gets the whole table file in Base64; the engine's own
        // read finishes with no text.
        command.Finished(command.Socket ? Base64Encode(fat.LoadedFile) : QString());
        return prProceed;
    }
    const TFatEntry* entry = fat.FindFile(name, true);
    // The loaded chain fills whole sectors, so it is cut to the entry's FileSize; with no entry,
    // nothing is kept.
    const QByteArray stored = fat.LoadedFile.left(entry ? entry->FileSize : 0);
    try {
        command.Finished(QString::fromLatin1(DecompressBytes(stored)));
    } catch (const Exception& e) {
        // Kept for whoever has to find out what the head holds.
        try {
            QDir().mkpath(DataFolder());
            StrToFile(stored, DataFolder() + QStringLiteral("storedfile.txt"));
        } catch (const Exception& saving) {
            Context.Log.LogError(saving.Message());
        }
        command.Finished(QStringLiteral("!Decompression error ") + e.Message());
    }
    return prProceed;
}

TPrepareResult PrepareReadSector(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TFat& fat = Fat(Context);
    if (command.Stage == 0) {
        // One step per segment goes in order before the command: with 4 segments per sector,
        // segments 0 to 3 are read and then the command resumes.
        for (int segment = 0; segment < fat.SectorSegments; ++segment) {
            RunStepFirst(Context, ecReadSegment, SectorOf(command), segment);
        }
        ++command.Stage;
        return prRestart;
    }
    // SectorLoaded returns the next sector of the chain, and 0 ends the chain; the next sector is
    // queued behind, so the file is read one sector at a time.
    const int next = fat.SectorLoaded();
    if (next != 0) {
        QueueNext(Context, ecReadSector, next);
    }
    return FinishQuietly(Context);
}

TReplyResult ReplyReadSegment(TCommandContext& Context, QString&) {
    TVexoCommand& command = Context.Command;
    const int progress =
        Fat(Context).SegmentLoaded(SectorOf(command), SegmentOf(command), command.AnsiResponse());
    // A negative progress value means that there is nothing to report.
    if (progress >= 0) {
        command.Progress = progress;
        command.ProgressInfo = QStringLiteral("Reading file");
    }
    return rrDone;
}

TPrepareResult PrepareForgetLoadedFile(TCommandContext& Context) {
    Fat(Context).LoadedFile.clear();
    return FinishQuietly(Context);
}

// ---- Sectors and directories (302, 259, 260) ----

TReplyResult ReplyReadSectorHeader(TCommandContext& Context, QString& ReplyText) {
    TFat& fat = Fat(Context);
    const int sector = SectorOf(Context.Command);
    fat.SegmentLoaded(sector, 0, Context.Command.AnsiResponse());
    // The reply gives the sector and the next sector its header points to, such as "5 9".
    ReplyText = Format("%d %d", {sector, static_cast<int>(fat.LoadedSector.NextSector)});
    return rrDone;
}

TPrepareResult PrepareReadDir(TCommandContext& Context) {
    const QString path = Context.Command.ParamAsString(0, false);
    const TFat& fat = Fat(Context);
    // A client gets Dir's listing; the engine's own call gets VerboseDir's form.
    Context.Command.Finished(Context.Command.Socket ? fat.Dir(path) : fat.VerboseDir(path));
    return prProceed;
}

TPrepareResult PrepareReadDetailedDir(TCommandContext& Context) {
    Context.Command.Finished(Fat(Context).DetailedDir(Context.Command.ParamAsString(0, false)));
    return prProceed;
}

}  // namespace

// ---- Parse steps ----

void ParseReadFat(TCommandContext& Context) {
    // The request reads HeaderSize bytes at FATOffset.
    Context.Command.SendPacket = MemoryBlock(Fat(Context).FATOffset, TFat::HeaderSize);
}

void ParseReadFile(TCommandContext& Context) {
    const QString name = FileName(Context.Command);
    // A nameless read is of the table file itself, so neither the table nor an entry is needed.
    if (name.isEmpty()) {
        return;
    }
    const TFat& fat = Fat(Context);
    if (fat.State != fsLoaded) {
        throw Exception(QStringLiteral("FAT not loaded"));
    }
    if (!fat.FindFile(name, true)) {
        throw Exception(QStringLiteral("File \"%1\" not found").arg(name));
    }
}

void ParseReadSectorHeader(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const TFat& fat = Fat(Context);
    // Without a parameter the first free sector is read, which is the sector that the header text
    // of SectorWriteTexts(-1, ...) asks for.
    SectorOf(command) = command.ParamCount > 0 ? command.ParamAsWord(0) : fat.FirstFreeSector;
    command.SendPacket = MemoryBlock(fat.SegmentAddress(SectorOf(command), 0), fat.VexoSectorSize);
}

void ParseReadSegment(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const TFat& fat = Fat(Context);
    // The request reads VexoSectorSize bytes at the address of the given segment of the given
    // sector.
    command.SendPacket =
        MemoryBlock(fat.SegmentAddress(SectorOf(command), SegmentOf(command)), fat.VexoSectorSize);
}

void ParseWalkDeletedChain(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const TFat& fat = Fat(Context);
    command.SendPacket = MemoryBlock(fat.SegmentAddress(SectorOf(command), 0), fat.VexoSectorSize);
}

// ---- Dispatch ----

TPrepareResult Prepare(TCommandContext& Context) {
    // The virtual instrument answers the store's commands from its own table.
    if (Context.Engine.VirtualMode()) {
        return prProceed;
    }
    // A step whose parent has failed finishes with no text, so the work that remains for that
    // parent does nothing.
    if (WorkFailed(Context)) {
        return FinishQuietly(Context);
    }
    try {
        switch (Context.Command.CommandType) {
        case ecFatEnsure:
            return PrepareEnsureFat(Context);
        case ecReadFat:
            return PrepareReadFat(Context);
        case ecReadFatFile:
            return PrepareReadFatFile(Context);
        case ecReadDir:
            return PrepareReadDir(Context);
        case ecReadDetailedDir:
            return PrepareReadDetailedDir(Context);
        case ecReadFile:
            return PrepareReadFile(Context);
        case ecReadSector:
            return PrepareReadSector(Context);
        case ecForgetLoadedFile:
            return PrepareForgetLoadedFile(Context);
        case ecClearFile:
            return PrepareClearFile(Context);
        case ecWriteFile:
            return PrepareWriteFile(Context);
        case ecWriteSector:
            return PrepareWriteSector(Context);
        default:
            // Head requests (302, 303, 306, 802) go out as parsed.
            return prProceed;
        }
    } catch (const Exception& e) {
        // Any exception in a stage becomes a parse error, with the message passed up to the
        // parents.
        return Fail(Context, e.Message());
    }
}

TReplyResult Reply(TCommandContext& Context, QString& ReplyText) {
    try {
        switch (Context.Command.CommandType) {
        case ecReadFat:
            return ReplyReadFat(Context, ReplyText);
        case ecReadSectorHeader:
            return ReplyReadSectorHeader(Context, ReplyText);
        case ecReadSegment:
            return ReplyReadSegment(Context, ReplyText);
        case ecWalkDeletedChain:
            return ReplyWalkDeletedChain(Context, ReplyText);
        case ecWriteSectorSegment:
            return ReplyWriteSectorSegment(Context, ReplyText);
        default:
            // Every other code takes the reply as it is, with no further work.
            return rrDone;
        }
    } catch (const Exception& e) {
        // A failure while handling the reply also becomes a parse error, which the parents hear as
        // well.
        SetFailure(Context, e.Message());
        return rrFail;
    }
}

}  // namespace vexo::filestore
