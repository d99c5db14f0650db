// Engine steps: commands the engine queues by code for its own work, never by text.
//
//   0x01  raw conversion of a reading         604  reading step of the scan
//   433   measuring a noise floor             501  filament monitor through the ADC
//   601   scan step                           603  block of buffered scan lines
//   256, 258, 301, 303, 304, 306              head file store: table, file, sector, segment
#include "engine/CommandCodes.h"
#include "engine/FileStoreCommands.h"
#include "engine/HeadTests.h"
#include "engine/NoiseFloors.h"
#include "engine/ReadingCommands.h"
#include "engine/ScanCommands.h"

namespace vexo {

namespace {

constexpr TCommandRow Rows[] = {
    {cfStep, "", opReadADC, -1, nullptr, readings::PrepareRawRead, readings::ReplyRawRead},
    {cfStep, "", ecReadingStep, -1, nullptr, readings::PrepareReading},
    {cfStep, "", ecMeasureFloor, -1, nullptr, TNoiseFloors::PrepareMeasureFloor},
    {cfStep, "", ecReadFilMonitorAdc, -1, nullptr, headtests::PrepareFilMonitorAdc},
    {cfStep, "", ecScanStep, -1, nullptr, scan::PrepareScanStep},
    {cfStep, "", ecScanBlock, -1, nullptr, scan::PrepareScanBlock},
    {cfStep, "", ecFatEnsure, -1, nullptr, filestore::Prepare},
    {cfStep, "", ecReadFatFile, -1, nullptr, filestore::Prepare},
    {cfStep, "", ecReadSector, -1, nullptr, filestore::Prepare},
    {cfStep, "", ecReadSegment, opReadMemBlock, filestore::ParseReadSegment, filestore::Prepare,
     filestore::Reply},
    {cfStep, "", ecForgetLoadedFile, -1, nullptr, filestore::Prepare},
    {cfStep, "", ecWalkDeletedChain, opReadMemBlock, filestore::ParseWalkDeletedChain, filestore::Prepare,
     filestore::Reply},
};

}  // namespace

std::span<const TCommandRow> EngineStepRows() {
    return Rows;
}

}  // namespace vexo
