#pragma once
// The main window over a temporary working folder with a data folder beside
// conf, and helpers to start runs and read their windows.
#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"
#include "gui_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using zelm::app::run_windows::DecryptWindow;
using zelm::app::run_windows::EncryptWindow;

// `window` once the screen after its listing shows (it shows 読み込み中…
// while its files are listed, on a worker); nullptr when that did not come
// within 5 s, or the window went meanwhile.
template <typename W>
W* listed(W* window)
{
    const QPointer<W> watched(window);
    const auto loadingEnded = [watched] {
        const auto* loading = watched ? watched->template findChild<QLabel*>(QStringLiteral("loading")) : nullptr;
        return !watched || !loading || loading->isHidden();
    };
    return window && QTest::qWaitFor(loadingEnded, 5000) ? watched.data() : nullptr;
}

struct RunWindowFixture : GuiFixture {
    QString data = root.filePath("data");

    explicit RunWindowFixture(const QByteArray& sysHed = "ge:false") : GuiFixture(sysHed) { QDir().mkpath(data); }

    void put(const QString& name, const QByteArray& bytes) const { testfiles::write(data + u'/' + name, bytes); }
    QStringList names() const { return testfiles::names(data); }
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : names())
            files.insert(name, testfiles::read(data + u'/' + name));
        return files;
    }
    // Checks only the files named in `before`, so outputs added since then do not count: 3 sources
    // joined by 6 new files still give true.
    bool unchanged(const QMap<QString, QByteArray>& before) const
    {
        for (auto it = before.begin(); it != before.end(); ++it)
            if (testfiles::read(data + u'/' + it.key()) != it.value())
                return false;
        return true;
    }

    // The run window that `button` opened on `folder` (the chooser's answer),
    // once its files are listed.
    template <typename W>
    W* startRun(const char* button, const QString& folder)
    {
        dialogs.folders.push_back(folder);
        const auto before = window->findChildren<W*>();
        child<QPushButton>(button)->click();
        for (W* w : window->findChildren<W*>())
            if (!before.contains(w))
                return listed(w);
        return nullptr;
    }
    EncryptWindow* encrypt(const QString& folder) { return startRun<EncryptWindow>("btn2", folder); }
    DecryptWindow* decrypt(const QString& folder) { return startRun<DecryptWindow>("btn3", folder); }

    // A run of `folder` started, executed and waited for until its summary
    // shows; nullptr when it did not get there within 5 s.
    EncryptWindow* encrypted(const QString& folder) { return executed(encrypt(folder), QStringLiteral("暗号化実行")); }
    DecryptWindow* decrypted(const QString& folder) { return executed(decrypt(folder), QStringLiteral("復号化実行")); }

private:
    template <typename W>
    static W* executed(W* window, const QString& executeText);
};

inline QPushButton* button(QWidget* window, const QString& text)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// True on error screens too, as they also show this button; it does not mean success.
inline bool finished(QWidget* window)
{
    return button(window, QStringLiteral("終了")) != nullptr;
}

template <typename W>
W* RunWindowFixture::executed(W* window, const QString& executeText)
{
    QPushButton* execute = window ? button(window, executeText) : nullptr;
    if (!execute)
        return nullptr;
    execute->click();
    // qWaitFor keeps serving events, which calls queued by the worker need in order to run.
    return QTest::qWaitFor([window] { return finished(window); }, 5000) ? window : nullptr;
}
