// "sorell-cli scan KIND": runs one of the program's four scans through the same acquisition
// code as its windows, prints each reading as it comes and writes the study at the end.
#pragma once

#include <functional>

#include <QString>

#include "tools/sorell-cli/CliOptions.h"

namespace sorellcli {

class TCliSession;

// Runs the scan of `Options.Scan` on the opened session until it ends by itself, its passes or
// duration are done, a command fails, or the session is interrupted (Ctrl+C). Readings go to
// `Output`, messages to `Error`. Returns the exit status: 0, 1 after a failure, 130 after
// Ctrl+C.
int RunScan(const TCliOptions& Options, TCliSession& Session,
            const std::function<void(const QString&)>& Output,
            const std::function<void(const QString&)>& Error);

}  // namespace sorellcli
