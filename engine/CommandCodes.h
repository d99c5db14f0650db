// The engine's command codes (`CommandType` of a queued command). A code below 256 is the
// head opcode the command sends; codes from 256 up are engine steps that either send a
// request with another opcode or do their work without the head. The opcode names for the
// log live with the frame codec (hdlc::OpcodeName).
#pragma once

namespace vexo {

// Head opcodes the engine sends.
enum THeadOpcode : int {
    opReadVersion = 0x00,
    opReadADC = 0x01,
    opWriteRegister = 0x02,
    opReadRegister = 0x03,
    opSetBandwidth = 0x04,
    opSetGain = 0x05,
    opReadEmission = 0x06,
    opSetADCInput = 0x07,
    opWrite3Registers = 0x08,
    opReadFilMonitor = 0x09,
    opSetEmission = 0x10,
    opReadFilament = 0x11,
    opFilamentTest = 0x17,
    opReadInterlock = 0x19,
    opSetHT = 0x21,
    opSetDegas = 0x22,
    opReadDegas = 0x23,  // unnamed in the head's table
    opRead3Registers = 0x24,
    opSetTGD = 0x25,
    opSetDac = 0x40,
    opSetRFFreq = 0x41,
    opSetRFGain = 0x42,
    opSetAllDacs = 0x43,
    opSetMass = 0x44,
    opReadSetDacs = 0x4B,
    opSet12BitDAC = 0x50,
    opSetRFTemp = 0x54,
    opReadID = 0x60,
    opReadTemp = 0x61,
    opSetStreams = 0x62,
    opSetPumps = 0x63,
    opSetVacuumPump = 0x64,
    opSetOutput = 0x66,
    opSetStreamsPumps = 0x67,
    opReadStreamsPumps = 0x68,
    opReadRFID = 0x70,
    opReadRFTemp = 0x71,
    opReadRFSoftVer = 0x72,
    opPing = 0x77,
    opReadDate = 0xA0,
    opReadTime = 0xA2,
    opSetTime = 0xA3,
    opSetSerialBusSpeed = 0xA4,
    opReadMemBlock = 0xB2,
    opWriteMemBlock = 0xB3,
    opGetADCInput = 0xC1,
    opReset = 0xFF,
};

// Command codes that are not head opcodes.
enum TEngineCode : int {
    ecFinished = -2,    // finished by TVexoCommand::Finished
    ecUnresolved = -1,  // text not (yet) understood
    ecRawLine = 254,    // a "hal>" line for the virtual instrument

    // Head file store.
    ecFatEnsure = 256,
    ecReadFat = 257,
    ecReadFatFile = 258,
    ecReadDir = 259,
    ecReadDetailedDir = 260,
    ecReadFile = 300,
    ecReadSector = 301,
    ecReadSectorHeader = 302,
    ecReadSegment = 303,
    ecForgetLoadedFile = 304,
    ecClearFile = 305,
    ecWalkDeletedChain = 306,
    ecWriteFile = 800,
    ecWriteSector = 801,
    ecWriteSectorSegment = 802,

    // Readings.
    ecReadAdcSetMass = 350,
    ecReadElectrometer = 500,
    ecReadFilMonitorAdc = 501,
    ecReadingStep = 604,
    ecReadElectrometerVoltage = 701,
    ecReadElectrometerRaw = 702,

    // Settings kept by the engine.
    ecSetGainAlignment = 400,
    ecSetDacAlignment = 401,
    ecSetUnits = 402,
    ecSetSettlingTime = 403,
    ecSetFocus = 404,
    ecSetSourceVoltage = 405,
    ecSetElectronEnergy = 406,
    ecSetSourceCurrent = 407,
    ecReadDacs = 408,
    ecSetSemVoltage = 409,
    ecSetClientType = 411,
    ecSetAveraging = 412,
    ecSetFloorsType = 413,
    ecSetPrecision = 414,
    ecSetDacMode = 415,
    ecSetPressureAlignment = 416,
    ecSetDcAlignment = 417,
    ecSetGainDspAlignment = 418,
    ecDisconnect = 419,
    ecClearFloors = 420,
    ecReadFloors = 422,
    ecMeasureFloor = 433,
    ecPrompt = 434,
    ecScriptStart = 435,
    ecScriptEnd = 436,
    ecSetRegisters = 437,
    ecSetRFOnly = 438,
    ecTempAutoSettling = 439,
    ecLog = 440,
    ecSetUserDac = 441,
    ecForceControlShutdown = 442,
    ecAutoRange = 443,

    // Scans and head tests.
    ecAnalogueScan = 600,
    ecScanStep = 601,
    ecStop = 602,
    ecScanBlock = 603,
    ecSetEcuResolution = 700,
    ecRFTest = 703,
    ecSetCustom = 750,
    ecTP = 901,
};

}  // namespace vexo
