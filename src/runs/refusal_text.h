#pragma once
#include "file_listing.h"
#include "run_types.h"

#include <QString>

namespace zelm::runs {

// What a run that does not start says, for each refusal (any Admission but
// Ready), in the words of both front ends: a run window's error screen and
// zelm-batch's one line.
struct RefusalText {
    QString heading;  // the screen's line under "Error": 中断されました, ファイル数エラー; empty for a name error
    QString reason;  // the line under it: why, in one line
    QString line;    // zelm-batch's refusal: both, with what was given where the reason is about it
};

// Whether a run of the direction given starts on `listing`: the folder
// first (read whole, outputs writable), then its files.
Admission admissionOf(const Listing& listing, bool encryption);

// The refusal `admission` of `listing`, for a run of the direction given.
// `given`: how zelm-batch names what it was given (the path, or the count of
// paths); the windows leave it empty.
RefusalText refusalText(Admission admission, const Listing& listing, bool encryption, const QString& given = {});

}  // namespace zelm::runs
