// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). Nothing that allocates, locks or
// touches Qt may run in their handler, so no window can be shown: the handler writes a report
// from text prepared in advance, the signal's name and the raw return addresses of the stack
// (with the program's code mappings, so the addresses can be resolved later) to the report
// file and to the pending report, and ends the process with the signal's default action. The
// next start offers the pending report in the window.
#pragma once

// Prepares the text and file names and installs the handlers on an alternate stack, so a stack
// overflow is reported too. Call again when the data folder changes.
void InstallFatalSignalHandlers();
// Gives every handled signal its default action back.
void UninstallFatalSignalHandlers();
