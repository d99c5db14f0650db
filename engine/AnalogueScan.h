// The analogue scan's state, which travels with the command queue, and the RF test's verdict.
// The scan steps and the RF test themselves are the rows of ScanCommands.cpp.
#pragma once

#include <QString>

#include "foundation/DateTime.h"

struct TASCAN {
    TDateTime Time = 0;  // start
    double StartMass = 0;
    double StopMass = 0;
    double CurrentMass = 0;
    double Increment = 0;  // amu; negative for a descending scan, 0 for a leak scan
    int Lines = 0;         // readings buffered
    int BufferSize = 0;    // readings per block sent; 0: each at once
    bool Started = false;
    bool Finished = false;
    int ReadingsPending = 0;
    QString Buffer;  // wrapped reply lines not yet sent
};

enum TRFTestStatus { rstsUnknown, rstsOK, rstsFailed };
