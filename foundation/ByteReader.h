// Reading the bytes a peer sent without trusting their length: a head's replies, its file
// table, binary protocol messages. Reads past the end never touch memory outside the bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The byte at `Index`, or 0 when the bytes end before it: a reply shorter than its decoder
// expects reads as zeros.
inline quint8 ByteAt(QByteArrayView Bytes, qsizetype Index) {
    return Index >= 0 && Index < Bytes.size() ? static_cast<quint8>(Bytes[Index]) : 0;
}

// The word at `Index`, high byte first; missing bytes read as zeros.
inline int WordAt(QByteArrayView Bytes, qsizetype Index) {
    return (ByteAt(Bytes, Index) << 8) | ByteAt(Bytes, Index + 1);
}

// Reads bytes left to right. A value that would run past the end yields zeros (or nothing)
// and marks the reader short for good, so the caller reads a whole record and asks once
// whether it was all there. The bytes must outlive the reader.
class TByteReader {
public:
    explicit TByteReader(QByteArrayView Bytes, qsizetype Start = 0)
        : FBytes(Bytes)
        , FPos(Start) {}

    bool Short() const { return FShort; }
    // No byte left to read (or the reader ran short).
    bool AtEnd() const { return FShort || FPos >= FBytes.size(); }

    quint8 Byte() {
        if (!Need(1)) {
            return 0;
        }
        return static_cast<quint8>(FBytes[FPos++]);
    }
    // `Count` bytes (at most four) as one number, high byte first.
    quint32 BigEndian(int Count) {
        quint32 value = 0;
        for (int i = 0; i < Count; ++i) {
            value = value << 8 | Byte();
        }
        return value;
    }
    int Word() { return static_cast<int>(BigEndian(2)); }
    QByteArray Bytes(qsizetype Count) {
        if (Count < 0 || !Need(Count)) {
            FShort = true;
            return {};
        }
        const QByteArray out = FBytes.sliced(FPos, Count).toByteArray();
        FPos += Count;
        return out;
    }
    // The bytes up to the next 0x00, which is consumed; short when there is none.
    QByteArray ZeroTerminated() {
        const qsizetype end = FShort ? -1 : FBytes.indexOf('\0', FPos);
        if (end < 0) {
            FShort = true;
            return {};
        }
        const QByteArray out = FBytes.sliced(FPos, end - FPos).toByteArray();
        FPos = end + 1;
        return out;
    }

private:
    bool Need(qsizetype Count) {
        if (FShort || FPos > FBytes.size() || Count > FBytes.size() - FPos) {
            FShort = true;
            return false;
        }
        return true;
    }

    QByteArrayView FBytes;
    qsizetype FPos;
    bool FShort = false;
};
