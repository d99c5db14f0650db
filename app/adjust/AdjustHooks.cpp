#include "app/adjust/AdjustHooks.h"

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/adjust/AdjustForm.h"

void InstallAlignmentHooks() {
    // The main window owns the window as its child; it lives as long as the program.
    MainWindowHooks().CreateAlignmentWindow = [](TformMain& Main) {
        if (AlignmentWindow(Main) == nullptr)
            new TformAdjust(&Main);
    };
    MainWindowHooks().ShowAlignment = [](TformMain& Main, const TScannedData& Scan) {
        TformAdjust* window = AlignmentWindow(Main);
        if (window == nullptr)
            window = new TformAdjust(&Main);
        window->Show(Scan);
    };
}

TformAdjust* AlignmentWindow(TformMain& Main) {
    return Main.findChild<TformAdjust*>(QStringLiteral("formAdjust"), Qt::FindDirectChildrenOnly);
}
