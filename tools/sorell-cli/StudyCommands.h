// sorell-cli's study verbs: a study file (.kzcs) described, exported as the program's CSV, and
// made from such a CSV, without an instrument.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace sorellcli {

struct TStudyOutput {
    std::function<void(const QString&)> Line;   // standard output, one line a call
    std::function<void(const QString&)> Error;  // standard error
};

// Whether the arguments (the program name first) ask for a study verb.
bool IsStudyCommand(const QStringList& arguments);

// Runs "study show|export|import ..." (the arguments after the program name and "study").
// Returns the exit status: 0 done, 1 a file that cannot be read or written, 2 a usage error.
// Nothing is written unless the input was read completely.
int RunStudyCommand(const QStringList& arguments, const TStudyOutput& output);

// The part of --help about the study verbs.
QString StudyHelp();

}  // namespace sorellcli
