#pragma once
// A disk that fills up: it takes `budget` bytes, then every write fails. Wraps
// any saver at its one write seam (the configuration is given one, and so is
// the output writer).
#include <QIODevice>
#include <QtGlobal>

template <typename Saver>
class FillingDisk final : public Saver {
public:
    explicit FillingDisk(qint64 budget = 0) : budget_(budget) {}

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        if (budget_ <= 0)
            return -1;
        const qint64 now = qMin(size, budget_);
        budget_ -= now;
        return device.write(data, now);
    }

private:
    qint64 budget_;
};
