// Parsing command texts: the parameter accessors with their exact errors, and the grammar that
// turns a text into verb, name, parameters and a row of the command tables.
#include <optional>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "foundation/Exceptions.h"
#include "tests/engine/EngineRig.h"

namespace enginetest {
namespace {

// Names the TVexoCommand parameter accessor that a table row exercises.
enum class TAccessor { Integer, Word, Double, Percentage, String };

// One accessor case holds the parameters, the index read and whether it is required. It also holds
// either the value expected or the exact message of the Exception expected.
struct TAccessorCase {
    TAccessor Accessor;
    QStringList Params;
    int Index;
    bool Required;
    double Expected;  // the string accessor compares Params[Index]
    const char* Error = nullptr;
};

// Calls the accessor the case names and returns its result as a double, so one table can hold
// every kind. String yields the length of the returned text, so an absent optional parameter gives
// 0. Percentage uses 65535 as full scale.
double Access(const TVexoCommand& command, const TAccessorCase& c) {
    switch (c.Accessor) {
    case TAccessor::Integer:
        return command.ParamAsInteger(c.Index, c.Required);
    case TAccessor::Word:
        return command.ParamAsWord(c.Index, c.Required);
    case TAccessor::Double:
        return command.ParamAsDouble(c.Index, c.Required);
    case TAccessor::Percentage:
        return command.ParamAsPercentage(c.Index, 65535, c.Required);
    case TAccessor::String:
        return command.ParamAsString(c.Index, c.Required).size();
    }
    return 0;
}

// Numbers accept a leading $ for hex ($1F gives 31), a decimal comma, a trailing % and an
// exponent. Non-integers round half to even: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2. NAN,
// values too large and bad hex throw with the text quoted. Reading past the end throws only when
// the parameter is required and otherwise gives 0. Word accepts 0 to 65535 only.
TEST(ParameterAccessors, ReadNumbersTheWayTheClientWritesThem) {
    const TAccessorCase cases[] = {
        {TAccessor::Integer, {"$1F"}, 0, true, 31},
        {TAccessor::Integer, {"12.5"}, 0, true, 12},  // halves to even
        {TAccessor::Integer, {"13.5"}, 0, true, 14},
        {TAccessor::Integer, {"2,5"}, 0, true, 2},  // decimal comma
        {TAccessor::Integer, {"-2.5"}, 0, true, -2},
        {TAccessor::Integer, {"50%"}, 0, true, 50},
        {TAccessor::Integer, {"1e3"}, 0, true, 1000},
        {TAccessor::Integer, {"abc"}, 0, true, 0, "Parameter value \"abc\" is not a valid number!"},
        {TAccessor::Integer, {"NAN"}, 0, true, 0, "Parameter value \"NAN\" is not a valid number!"},
        {TAccessor::Integer, {"1e20"}, 0, true, 0, "Parameter value \"1e20\" is not a valid number!"},
        {TAccessor::Integer, {"$G1"}, 0, true, 0, "Parameter value \"$G1\" is not a valid number!"},
        {TAccessor::Integer, {"1"}, 1, true, 0, "Incorrect number of parameters"},
        {TAccessor::Integer, {"1"}, 1, false, 0},
        {TAccessor::Word, {"65535"}, 0, true, 65535},
        {TAccessor::Word, {"65536"}, 0, true, 0, "Parameter value \"65536\" is not a valid 2-byte number!"},
        {TAccessor::Word, {"-1"}, 0, true, 0, "Parameter value \"-1\" is not a valid 2-byte number!"},
        {TAccessor::Double, {"1,5"}, 0, true, 1.5},
        {TAccessor::Double, {"$10"}, 0, true, 16},
        {TAccessor::Double, {"1.5x"}, 0, true, 0, "Parameter value \"1.5x\" is not a valid number!"},
        {TAccessor::Percentage, {"50%"}, 0, true, 32768},  // 32767.5 to even
        {TAccessor::Percentage, {"100%"}, 0, true, 65535},
        {TAccessor::String, {"abc"}, 1, true, 0, "Incorrect number of parameters"},
        {TAccessor::String, {"abc"}, 1, false, 0},
    };
    for (const TAccessorCase& c : cases) {
        SCOPED_TRACE(c.Params.join(u' ').toStdString());
        // Each case builds a bare command and sets slParams and ParamCount directly instead of
        // calling Resolve. The two are kept equal, as Resolve leaves them.
        TVexoCommand command;
        command.slParams = c.Params;
        command.ParamCount = static_cast<int>(c.Params.size());
        // A case with an Error must throw an Exception with exactly that message; getting a value
        // back counts as a failure.
        if (c.Error) {
            try {
                Access(command, c);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
            }
        } else {
            EXPECT_DOUBLE_EQ(Access(command, c), c.Expected);
        }
    }
}

// ParamIsPercentage is true only when % is the last character: "%5" starts with one and is false.
// Index 3 lies past the end and gives false rather than an error.
TEST(ParameterAccessors, PercentageIsTheLastCharacter) {
    TVexoCommand command;
    command.slParams = {"50%", "50", "%5"};
    EXPECT_TRUE(command.ParamIsPercentage(0));
    EXPECT_FALSE(command.ParamIsPercentage(1));
    EXPECT_FALSE(command.ParamIsPercentage(2));
    EXPECT_FALSE(command.ParamIsPercentage(3));
}

// One grammar case holds the text and the upper-cased verb and name expected. It also holds the
// table code, the split parameters and the parameter text as written.
struct TGrammarCase {
    const char* Text;
    const char* Verb;
    const char* Name;
    int Code;
    QStringList Params;
    const char* OriginalParams = "";
};

// Verbs and names are upper-cased, and repeated or trailing spaces are dropped. Parameters split
// on any whitespace, including tab and CR LF, while OriginalParams keeps the text after the name
// unchanged. WRITE resolves like SET, and LOG takes no name, so all of its words become
// parameters. Unknown verbs, unknown names and names absent from the table all give ecUnresolved.
TEST(CommandGrammar, SplitsVerbNameAndParametersAndFindsTheRow) {
    const TGrammarCase cases[] = {
        {"read id", "READ", "ID", vexo::opReadID, {}},
        {"READ  Temp ", "READ", "TEMP", vexo::opReadTemp, {}},
        {"WRITE amp_gain 100M", "WRITE", "AMP_GAIN", vexo::opSetGain, {"100M"}, "100M"},
        {"SET REGISTERS 1=2\t3=4\r\n5=6",
         "SET",
         "REGISTERS",
         vexo::ecSetRegisters,
         {"1=2", "3=4", "5=6"},
         "1=2\t3=4\r\n5=6"},
        {"CLEAR FILE settings\\a.xml",
         "CLEAR",
         "FILE",
         vexo::ecClearFile,
         {"settings\\a.xml"},
         "settings\\a.xml"},
        {"clear everything", "CLEAR", "EVERYTHING", vexo::ecClearFloors, {}},
        {"LOG two words", "LOG", "", vexo::ecLog, {"two", "words"}, "two words"},
        {"FOO bar", "FOO", "", vexo::ecUnresolved, {"bar"}, "bar"},
        {"READ NOSUCH", "READ", "NOSUCH", vexo::ecUnresolved, {}},
        {"SET MASS_MULT 3", "SET", "MASS_MULT", vexo::ecUnresolved, {"3"}, "3"},
    };
    // One rig serves every case, and Clear empties the queue between cases so each AddCommand
    // starts fresh.
    TEngineRig rig;
    for (const TGrammarCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TVexoCommand* command = rig.Engine->Commands().AddCommand(QString::fromUtf8(c.Text));
        command->Resolve();
        EXPECT_EQ(command->Command, QString::fromUtf8(c.Verb));
        EXPECT_EQ(command->SecondaryCommand, QString::fromUtf8(c.Name));
        EXPECT_EQ(command->CommandType, c.Code);
        EXPECT_EQ(command->slParams, c.Params);
        EXPECT_EQ(command->ParamCount, c.Params.size());
        EXPECT_EQ(command->OriginalParams, QString::fromUtf8(c.OriginalParams));
        rig.Engine->Commands().Clear();
    }
}

// A HAL> line resolves to a raw line with no packet. An unknown text is finished by Resolve itself
// and gets no head command type (-1).
TEST(CommandGrammar, RawLinesAndUnknownTextsSendNothing) {
    TEngineRig rig;
    TVexoCommand* raw = rig.Engine->Commands().AddCommand(QStringLiteral("HAL> status"));
    raw->Resolve();
    EXPECT_EQ(raw->CommandType, vexo::ecRawLine);
    EXPECT_FALSE(raw->SendPacketResolved);

    TVexoCommand* unknown = rig.Engine->Commands().AddCommand(QStringLiteral("FOO"));
    unknown->Resolve();
    EXPECT_EQ(unknown->State, csFinished);
    EXPECT_EQ(unknown->VexoCommandType, -1);
}

// A parameter check that fails inside Resolve sets csParseError. The exception text, with "
// failed" added, becomes the command's Response, which is what the client receives.
TEST(CommandGrammar, ParseErrorsFinishTheCommandWithTheParseErrorReply) {
    TEngineRig rig;
    TVexoCommand* command = rig.Engine->Commands().AddCommand(QStringLiteral("SET USER_DAC 3 100"));
    command->Resolve();
    EXPECT_EQ(command->State, csParseError);
    EXPECT_EQ(command->Response(), QStringLiteral("!Error: Channel must be 0, 1 or 2! failed"));
}

// OnSetCommand hears every SET or WRITE before its parameters are checked, even for a name the
// table lacks. The name is upper-cased and the parameter text is trimmed, with inner spaces kept.
// READ commands are not announced.
TEST(CommandGrammar, EverySetIsAnnouncedBeforeItIsParsed) {
    TEngineRig rig;
    QStringList seen;
    rig.Engine->Commands().OnSetCommand = [&](const QString& name, const QString& params) {
        seen.append(name + u'|' + params);
    };
    for (const char* text : {"SET AMP_GAIN 10G", "write units  volts ", "SET NOSUCH 1 2", "READ TEMP"}) {
        rig.Engine->Commands().AddCommand(QString::fromUtf8(text))->Resolve();
    }
    EXPECT_EQ(seen, (QStringList{"AMP_GAIN|10G", "UNITS|volts", "NOSUCH|1 2"}));
}

// Resolve builds BareSendPacket, ending here with the register number given. SendPacketAsHex
// prints the same bytes as space-separated hex pairs.
TEST(CommandGrammar, RequestPayloadIsChannelZeroOpcodeParameters) {
    TEngineRig rig;
    rig.ConnectQuietly();
    TVexoCommand* command = rig.Engine->Commands().AddCommand(QStringLiteral("READ REGISTER 7"));
    command->Resolve();
    EXPECT_EQ(command->BareSendPacket, Hex("01 00 03 07"));
    EXPECT_EQ(command->SendPacketAsHex(), QStringLiteral("01 00 03 07"));
    // The test head takes bare payloads; a real link gets them framed.
    EXPECT_EQ(command->SendPacket, command->BareSendPacket);
}

// For every row, the first row found for its code must share its Prepare step, its Reply handler
// and its opcode. CommandRowForCode must find a row for each code in the tables.
TEST(CommandTables, EveryCodeHasOneBehaviour) {
    // Rows sharing a code are aliases of one command and must behave the same.
    for (const TCommandRow* row : vexo::AllCommandRows()) {
        const TCommandRow* first = vexo::CommandRowForCode(row->Code);
        ASSERT_NE(first, nullptr);
        SCOPED_TRACE(row->Name);
        EXPECT_EQ(first->Prepare, row->Prepare);
        EXPECT_EQ(first->Reply, row->Reply);
        EXPECT_EQ(first->Opcode, row->Opcode);
    }
}

}  // namespace
}  // namespace enginetest
