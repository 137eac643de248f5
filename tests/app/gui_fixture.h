#pragma once
// The main window over a temporary working folder, with the dialogs answered
// by the test.
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "test_files.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

class FakeDialogs final : public zelm::app::UserDialogs {
public:
    bool askYesNo(QWidget*, const QString& title, const QString& question) override
    {
        questions.append(title + u'|' + question);
        return answerYes;
    }
    // Records the question as asked, then, when `whileAsked` is set, runs it
    // (the box is open meanwhile) and records the question's text after it.
    bool askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question) override
    {
        askYesNo(parent, title, question());
        if (whileAsked) {
            whileAsked();
            questionsLater.append(title + u'|' + question());
        }
        return answerYes;
    }
    QString chooseFolder(QWidget*, const QString& startFolder) override
    {
        startFolders.append(startFolder);
        if (folders.empty())
            return QString();
        const QString folder = folders.front();
        folders.pop_front();
        return folder;
    }
    void showStartFailure(const QString& message) override { failures.append(message); }
    void showStartNotice(const QString& message) override { notices.append(message); }

    bool answerYes = false;
    std::deque<QString> folders;  // answers of the folder chooser; empty: cancelled
    QStringList questions;
    std::function<void()> whileAsked;
    QStringList questionsLater;  // each followed question's text once `whileAsked` ran
    QStringList startFolders;
    QStringList failures;
    QStringList notices;
};

struct GuiFixture {
    QTemporaryDir root;
    QString conf = root.filePath("conf");
    FakeDialogs dialogs;
    QPointer<zelm::app::MainWindow> window;
    int quitStatus = -1;

    explicit GuiFixture(const QByteArray& sysHed = "ge:false")
    {
        QDir().mkpath(conf);
        if (!sysHed.isNull())
            testfiles::write(conf + "/sys.hed", sysHed);
    }
    ~GuiFixture() { delete window.data(); }

    zelm::app::MainWindow* open(const QString& key = QStringLiteral("20231105141559"))
    {
        window = new zelm::app::MainWindow(key, zelm::config::ConfFolder(conf, {zelm::text::Encoding::Utf8, "\n"}),
                                           dialogs, {zelm::text::Encoding::Utf8, "\n"});
        window->setQuitHandler([this](int status) { quitStatus = status; });
        window->show();
        return window;
    }

    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};

// The texts of a window's visible widgets of one kind, top to bottom.
template <typename Widget>
QStringList visibleTexts(const QWidget* window)
{
    QList<Widget*> widgets;
    for (Widget* widget : window->findChildren<Widget*>())
        if (widget->isVisible())
            widgets.append(widget);
    std::sort(widgets.begin(), widgets.end(), [](Widget* a, Widget* b) { return a->y() < b->y(); });
    QStringList texts;
    for (Widget* widget : widgets)
        texts.append(widget->text());
    return texts;
}

inline QStringList visibleLabels(const QWidget* window)
{
    return visibleTexts<QLabel>(window);
}

inline QStringList visibleButtons(const QWidget* window)
{
    return visibleTexts<QPushButton>(window);
}
