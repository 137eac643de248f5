#include "background_listing.h"

#include "app/guard.h"
#include "app/user_dialogs.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <exception>

namespace zelm::app::run_windows {

namespace {

// The window's screen while its files are listed: a blank line and
// 読み込み中…, with Esc closing the window (its other screens' Esc needs a
// button, and this screen has none).
class LoadingScreen final : public QObject {
public:
    explicit LoadingScreen(RunWindow& window) : QObject(&window), window_(window)
    {
        blank_ = window.addLabel(QStringLiteral("\n"));
        text_ = window.addLabel(QStringLiteral("読み込み中…"), 15);
        text_->setObjectName(QStringLiteral("loading"));
        window.installEventFilter(this);
    }

    // The listing has come: the screen makes way for the one it calls for.
    void end()
    {
        window_.removeEventFilter(this);
        for (QLabel* label : {blank_, text_}) {
            window_.hideBand(label);
            label->deleteLater();
        }
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            window_.close();
            return true;
        }
        return false;
    }

private:
    RunWindow& window_;
    QLabel* blank_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace

std::function<runs::Listing()> chosenListing(const RunEnvironment& environment,
                                             const std::optional<QStringList>& dropped, const QString& startFolder,
                                             runs::Listing (*listDropped)(const QStringList&),
                                             runs::Listing (*listFolder)(const QString&))
{
    if (dropped)
        return [paths = *dropped, listDropped] { return listDropped(paths); };
    const QString folder = environment.dialogs->chooseFolder(environment.mainWindow, startFolder);
    if (folder.isEmpty())
        return {};
    return [folder, listFolder] { return listFolder(folder); };
}

void listInBackground(RunWindow& window, WorkerRegistry& workers, std::function<runs::Listing()> list,
                      std::function<void(const runs::Listing&)> listed)
{
    QPointer<RunWindow> self(&window);
    QPointer<LoadingScreen> screen(new LoadingScreen(window));
    workers.start([self, screen, list = std::move(list), listed = std::move(listed)](GuiBridge& bridge,
                                                                                     const std::atomic<bool>&) {
        try {
            const runs::Listing listing = list();
            bridge.post([self, screen, listed, listing] {
                if (!self)
                    return;
                if (screen)
                    screen->end();
                listed(listing);
            });
        } catch (const std::exception& error) {
            // As a failure of the handler that opened the window: written to
            // the error output, and the window goes, having shown nothing.
            app::reportHandlerFailure("listing", error.what());
            bridge.post([self] {
                if (self)
                    self->close();
            });
        }
    });
}

}  // namespace zelm::app::run_windows
