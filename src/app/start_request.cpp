#include "start_request.h"

namespace zelm::app {

StartRequest startRequest(const QStringList& arguments)
{
    StartRequest request;
    if (arguments.isEmpty())
        return request;
    const QString& first = arguments.front();
    if (first == u"--help" || first == u"-h" || first == u"/?") {
        request.run = StartRequest::Run::Help;
    } else if (first == u"--encrypt" || first == u"--decrypt") {
        if (arguments.size() < 2) {
            request.run = StartRequest::Run::Invalid;
            request.problem = QStringLiteral("%1 のあとに、フォルダーかファイルを指定してください。").arg(first);
            return request;
        }
        request.run = first == u"--encrypt" ? StartRequest::Run::Encrypt : StartRequest::Run::Decrypt;
        request.paths = arguments.mid(1);
    } else if (first.startsWith(u'-')) {
        request.run = StartRequest::Run::Invalid;
        request.problem = QStringLiteral("知らないオプションです: %1").arg(first);
    }
    return request;
}

QString usageText()
{
    return QStringLiteral("使い方: zelm [--encrypt パス...] [--decrypt パス...] [--help]\n"
                          "\n"
                          "(指定なし)          メイン画面を開きます。\n"
                          "--encrypt パス...   メイン画面と、そのフォルダーかファイルの暗号化画面を開きます。\n"
                          "--decrypt パス...   メイン画面と、そのフォルダーかファイルの復号化画面を開きます。\n"
                          "--help              この説明を表示します。\n"
                          "\n"
                          "同じ作業フォルダーの zelm がすでに動いていれば、その zelm が画面を開き、\n"
                          "あとから起動したほうはすぐに終わります。\n"
                          "\n"
                          "終了コード: 0 正常終了 / 1 起動できない(conf フォルダーや鍵) / 2 コマンドラインの誤り\n");
}

}  // namespace zelm::app
