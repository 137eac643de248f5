// The main window's drops: folders and files dragged from the file manager
// onto a panel start that panel's run on them, as the command line's
// --encrypt and --decrypt do.
#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"
#include "guard.h"
#include "main_window.h"

#include <QDropEvent>
#include <QMimeData>

namespace zelm::app {

QRect MainWindow::visibleBand(const QWidget* panel) const
{
    // The decryption panel lies over the encryption panel's right-hand end:
    // the encryption band is what is left of it beside the other one.
    QRect band = panel->geometry();
    if (panel == encryptionPanel_ && decryptionPanel_ && band.intersects(decryptionPanel_->geometry()))
        band.setRight(decryptionPanel_->geometry().left() - 1);
    return band;
}

QWidget* MainWindow::panelAt(QPoint position) const
{
    for (QWidget* panel : {encryptionPanel_, decryptionPanel_})
        if (panel && visibleBand(panel).contains(position))
            return panel;
    return nullptr;
}

void MainWindow::markDropTarget(QWidget* panel)
{
    if (!panel) {
        dropMark_->hide();
        return;
    }
    dropMark_->setGeometry(visibleBand(panel));
    dropMark_->raise();
    dropMark_->show();
}

namespace {
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    return paths;
}
}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != centralWidget())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        // A drag of local files is taken wherever it enters, usually over
        // the grey space: refusing it here would stop the moves that follow
        // it to a panel.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (localPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        markDropTarget(panelAt(drag->position().toPoint()));
        return true;
    }
    case QEvent::DragMove: {
        // Over a panel the drop would start its run; elsewhere it would do nothing.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        QWidget* panel = panelAt(drag->position().toPoint());
        markDropTarget(panel);
        if (panel)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave: markDropTarget(nullptr); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        markDropTarget(nullptr);
        QWidget* panel = panelAt(drop->position().toPoint());
        const QStringList paths = localPaths(drop->mimeData());
        if (!panel || paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The run starts once the drop has ended, so that the file manager
        // the paths came from is not kept waiting.
        QMetaObject::invokeMethod(
            this,
            [this, panel, paths] { panel == encryptionPanel_ ? dropOnEncryption(paths) : dropOnDecryption(paths); },
            Qt::QueuedConnection);
        return true;
    }
    default: return QMainWindow::eventFilter(watched, event);
    }
}

void MainWindow::dropOnEncryption(const QStringList& paths)
{
    guarded("encryptChosenFolder",
            [this, paths] { run_windows::encryptFolderOrDrop(keyText_, runEnvironment(), paths); })();
}

void MainWindow::dropOnDecryption(const QStringList& paths)
{
    guarded("decryptChosenFolder",
            [this, paths] { run_windows::decryptFolderOrDrop(keyText_, earlierKeyText_, runEnvironment(), paths); })();
}

void MainWindow::open(const StartRequest& request)
{
    if (request.run == StartRequest::Run::Encrypt)
        dropOnEncryption(request.paths);
    else if (request.run == StartRequest::Run::Decrypt)
        dropOnDecryption(request.paths);
}

}  // namespace zelm::app
