/*
 * Decides whether a run may start and words the refusal when it may not. admissionOf() gives the
 * verdict, and refusalText() turns it into a heading and reason for a window and one line for the
 * batch program. Both must be given the same listing and direction, as the wording depends on
 * them.
 */
#include "refusal_text.h"

#include <QDir>

namespace zelm::runs {

Admission admissionOf(const Listing& listing, bool encryption)
{
    // A folder's refusal wins over anything its files would give.
    if (const Admission folder = admitFolder(listing); folder != Admission::Ready)
        return folder;
    return encryption ? admitEncryption(listing.files) : admitDecryption(listing.files);
}

RefusalText refusalText(Admission admission, const Listing& listing, bool encryption, const QString& given)
{
    const QString aborted = QStringLiteral("中断されました");
    switch (admission) {
    case Admission::Ready: break;
    case Admission::NotAnEncryptedName:
        // One an file whose name is no an name: said of it, as its name stands on a ready screen.
        if (!encryption) {
            const QString reason = decryptMessage(DecryptResult::NameNotRecognised);
            const QString path = listing.files.isEmpty() ? QString() : listing.files.front().path;
            return {.reason = reason, .line = reason + QStringLiteral(": ") + QDir::toNativeSeparators(path)};
        }
        // An encryption has no single name to blame here, so it takes the general reason.
        [[fallthrough]];
    case Admission::NothingListed: {
        const QString reason = nothingToRunReason(listing, encryption);
        // One arg() call fills all three places at once, so a "%1" inside a given path stays as it
        // is.
        return {.heading = aborted, .reason = reason, .line = QStringLiteral("%1: %2(%3)").arg(aborted, reason, given)};
    }
    case Admission::TooManyFiles: {
        const QString heading = QStringLiteral("ファイル数エラー");
        const QString reason = QStringLiteral("同時選択は200ファイルまでです");
        return {.heading = heading, .reason = reason, .line = heading + QStringLiteral(": ") + reason};
    }
    case Admission::FolderUnreadable:
        return {.heading = aborted,
                .reason = folderUnreadableText(),
                .line = QStringLiteral("%1: %2(%3): %4")
                            .arg(aborted, folderUnreadableText(), given, listing.unreadable.value_or(QString()))};
    case Admission::FolderUnwritable:
        return {.heading = aborted,
                .reason = folderUnwritableText(listing),
                .line = aborted + QStringLiteral(": ") + folderUnwritableText(listing)};
    }
    // Reached for Ready, which has nothing to say.
    return {};
}

}  // namespace zelm::runs
