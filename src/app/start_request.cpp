#include "start_request.h"

#include "runs/command_line.h"

namespace zelm::app {

StartRequest startRequest(const QStringList& arguments)
{
    const QString encrypt = QStringLiteral("--encrypt");
    const runs::CommandLine line = runs::readCommandLine(arguments, {encrypt, QStringLiteral("--decrypt")});
    StartRequest request;
    if (line.help) {
        request.run = StartRequest::Run::Help;
    } else if (!line.problem.isEmpty()) {
        request.run = StartRequest::Run::Invalid;
        request.problem = line.problem;
    } else if (!line.command.isEmpty()) {
        request.run = line.command == encrypt ? StartRequest::Run::Encrypt : StartRequest::Run::Decrypt;
        request.paths = line.paths;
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
