// The study file's compressed form, written to a device and read from bytes element by element.
// Internal to the data library (TStudy::SaveToXMLFile and LoadFromXMLFile use it; the fuzz target
// and the benchmark call it directly, without a file).
#pragma once

#include <QByteArrayView>

class QIODevice;
class TStudy;

namespace studyfile {

// Writes the study's element tree in the compressed form.
void Write(TStudy& study, QIODevice& device);
// Reads a study file's bytes into the (cleared) study, keeping what precedes any damage.
void Read(TStudy& study, QByteArrayView data);

}  // namespace studyfile
