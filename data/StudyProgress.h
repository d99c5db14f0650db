// Progress of writing and reading a study file, reported through the global events. Internal to
// the data library.
#pragma once

namespace studyprogress {

// "Exporting study" at (index + 1) / count, before the scan at `index` is written.
void ScanExported(int index, int count);
// "Importing study" at read / total after a scan is read; then pending user-interface events are
// processed so the progress display stays alive.
void ScanImported(int read, int total);

}  // namespace studyprogress
