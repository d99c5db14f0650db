// Parsing a command text (TVexoCommand::Resolve). The grammar:
//
//   READ  <name> [parameters]      SET <name> [parameters]   (WRITE is SET)
//   CLEAR FILE <name>              CLEAR [anything]
//   ASCAN | STOP | RESET | DISCONNECT | PROMPT | LOG  [parameters]
//   hal>...                        a raw line for the virtual instrument
//
// Verb and name are matched in upper case; the parameters are the rest, trimmed, split at
// blanks, tabs, CR and LF. The name selects a row of the command tables, which gives the
// code and opcode and parses the parameters into request bytes.
#include "engine/CommandCodes.h"
#include "engine/CommandTable.h"
#include "engine/VexoCommands.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "foundation/Words.h"

namespace {

// Words and parameters are split at blanks scanned by hand (foundation/Words.h): a command is
// parsed for every point of a scan, and a regular expression match cost more than the rest of
// the parse.

// The first word and what follows the blanks after it (not trimmed at its end).
std::pair<QString, QString> TakeWord(const QString& Text) {
    const QStringView text = QStringView(Text).trimmed();
    const qsizetype wordEnd = SkipWord(text, 0);
    if (wordEnd == text.size()) {
        return {text.toString(), QString()};
    }
    return {text.left(wordEnd).toString(), text.mid(SkipBlanks(text, wordEnd)).toString()};
}

// The words of a text, split at runs of blanks.
QStringList SplitWords(QStringView Text) {
    QStringList words;
    ForEachWord(Text, [&words](QStringView Word) { words.append(Word.toString()); });
    return words;
}

bool HasNameWord(const QString& Verb) {
    return Verb == QLatin1String("READ") || Verb == QLatin1String("SET") || Verb == QLatin1String("WRITE") ||
           Verb == QLatin1String("CLEAR");
}

const TCommandRow* FindRow(const TVexoCommand& Command) {
    const QString& verb = Command.Command;
    if (verb == QLatin1String("READ")) {
        return vexo::FindCommandRow(cfRead, Command.SecondaryCommand);
    }
    if (verb == QLatin1String("SET") || verb == QLatin1String("WRITE")) {
        return vexo::FindCommandRow(cfSet, Command.SecondaryCommand);
    }
    if (verb == QLatin1String("CLEAR")) {
        return vexo::FindCommandRow(
            cfVerb, Command.SecondaryCommand == QLatin1String("FILE") ? QStringLiteral("CLEAR FILE") : verb);
    }
    return vexo::FindCommandRow(cfVerb, verb);
}

}  // namespace

void TVexoCommand::Resolve() {
    Resolved = true;
    const TEngineParts* parts = Commands ? Commands->Parts : nullptr;
    try {
        if (CommandType >= 0 && CommandType < 256) {
            // Queued by its opcode: nothing to parse.
            ResolveSendPacket();
            return;
        }
        const TCommandRow* row = nullptr;
        if (CommandType == -1) {
            if (QStringView(FullCommand).trimmed().startsWith(u"hal>", Qt::CaseInsensitive)) {
                CommandType = vexo::ecRawLine;
                return;
            }
            auto [verb, rest] = TakeWord(FullCommand);
            Command = verb.toUpper();
            if (HasNameWord(Command)) {
                auto [name, params] = TakeWord(rest);
                SecondaryCommand = name.toUpper();
                rest = params;
            }
            OriginalParams = rest.trimmed();
            slParams = SplitWords(OriginalParams);
            ParamCount = static_cast<int>(slParams.size());

            if (Command == QLatin1String("SET") || Command == QLatin1String("WRITE")) {
                if (Commands && Commands->OnSetCommand) {
                    Commands->OnSetCommand(SecondaryCommand, OriginalParams);
                }
                SimpleReply = true;
            }
            row = FindRow(*this);
            if (row) {
                CommandType = row->Code;
            }
        } else {
            row = vexo::CommandRowForCode(CommandType);
        }
        if (row && row->Opcode >= 0) {
            VexoCommandType = row->Opcode;
        }
        if (row && row->Parse && parts) {
            TCommandContext context{*parts, *this};
            row->Parse(context);
        }

        if (CommandType >= 0 && CommandType < 256 && VexoCommandType == -1) {
            VexoCommandType = CommandType;
        }
        if (VexoCommandType == -1) {
            // Nothing goes to the head; the engine answers it.
            if (State == csPending) {
                State = csFinished;
            }
        } else {
            ResolveSendPacket();
        }
    } catch (const Exception& e) {
        Finished(QStringLiteral("!Error: %1 failed").arg(e.Message()));
        State = csParseError;
    }
}
