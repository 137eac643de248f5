#include "run_types.h"

namespace zelm::runs {

QString resultMessage(ResultKind kind)
{
    // `error_list`
    switch (kind) {
    case ResultKind::Ok: return QStringLiteral("正常終了");
    case ResultKind::TooManyCharacters: return QStringLiteral("文字数オーバー:文字数を確認してください");
    case ResultKind::Unreadable: return QStringLiteral("ファイル読み込みエラー:文字コードを確認してください");
    case ResultKind::AlreadyEncrypted: return QStringLiteral("暗号(an)ファイル:暗号ファイルは暗号化できません");
    case ResultKind::Unexpected: break;
    }
    return QStringLiteral("予期せぬエラー");
}

QString decryptMessage(DecryptResult result)
{
    switch (result) {
    case DecryptResult::Ok: return QStringLiteral("正常終了");
    case DecryptResult::NameNotRecognised: return QStringLiteral("anファイルではありません");
    case DecryptResult::Failed: return QStringLiteral("予期せぬエラーが発生しました");
    case DecryptResult::ReadFailure: break;
    }
    return QStringLiteral("ファイル読み込みError");
}

}  // namespace zelm::runs
