// The hooks through which model code (study files, charts) reaches the user interface without
// knowing it: progress of long file operations, filtered errors and a few dialogs. Every hook
// does nothing by default; an application installs a subclass that gives them a face.
#pragma once

#include <memory>

#include <QString>

#include "foundation/DateTime.h"

class TCustomGlobalEvents {
public:
    TCustomGlobalEvents() = default;
    virtual ~TCustomGlobalEvents() = default;
    TCustomGlobalEvents(const TCustomGlobalEvents&) = delete;
    TCustomGlobalEvents& operator=(const TCustomGlobalEvents&) = delete;

    virtual void StudyStored(int ID);
    virtual void FilteredException(const QString& ExceptionMessage);
    // progress runs from 0 to 1.
    virtual void SetMainProgress(const QString& Title, double progress);
    virtual void SetSubProgress(const QString& Title, double progress);
    virtual void FinishProgress();
    virtual void ShowSplash();
    // Returns false and leaves StartTime unchanged.
    virtual bool DateTimeQueryDialog(const QString& Caption, TDateTime& StartTime);
};

// The process-wide instance: nil until the application installs one at start-up, so every
// caller tests it before use.
TCustomGlobalEvents* GlobalEvents();
// Installs `Events` (owned from now on) in place of the current instance, which is destroyed;
// nullptr leaves no instance.
void SetGlobalEvents(std::unique_ptr<TCustomGlobalEvents> Events);
