#pragma once

#include <QString>
#include <QtGlobal>

// The QR payloads (add points, exchange) this phone has already accepted, so
// that showing the same code again cannot add the points twice. A payload is
// known by its merchant and the millisecond it was made, whatever its kind:
// a code accepted as one kind cannot be replayed as the other.
//
// Entries live in main.db (never in the synchronised tables, never uploaded),
// so accepting a code is part of the same transaction as the points it adds:
// a crash keeps both or neither. They are kept only while the payload's time
// window could still accept it. When an entry is dropped its time is kept as
// a watermark: with a clock that only moves forward nothing at or before it
// can pass the time window any more, so refusing it costs nothing and a clock
// set back cannot revive a dropped code.
class AcceptedPayloads
{
public:
    // A payload is accepted when its time is at most this far from now.
    static constexpr qint64 kWindowMs = 599999;

    static AcceptedPayloads &getInstance();
    // Forgets the shared instance; the next getInstance reads AppPaths' current folder.
    static void resetInstance();

    // The file earlier builds kept the entries in; taken into main.db and removed.
    static QString filePath();

    // True when the payload was accepted before (and may still be within its window).
    bool isAccepted(const QString &merchantId, qint64 madeAtMs);
    // Records the payload as accepted at nowMs, inside the caller's
    // transaction when there is one. False when it was accepted before, or
    // when the record could not be written: a payload that cannot be
    // remembered is refused rather than left open to replay.
    bool tryAccept(const QString &merchantId, qint64 madeAtMs, qint64 nowMs);

    int size();

    AcceptedPayloads(const AcceptedPayloads &) = delete;
    AcceptedPayloads &operator=(const AcceptedPayloads &) = delete;

private:
    AcceptedPayloads();
    void adoptFile();
    bool dropExpired(qint64 nowMs);
    qint64 watermark(bool *has);
};
