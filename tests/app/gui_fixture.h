#pragma once
// The main window over a temporary working folder, with the dialogs answered
// by the test.
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "test_files.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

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
    bool askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question,
                           zelm::app::DefaultAnswer preselected) override
    {
        preselectedAnswers.append(preselected);
        askYesNo(parent, title, question());
        if (whileAsked) {
            whileAsked();
            questionsLater.append(title + u'|' + question());
        }
        return answerYes;
    }
    QString chooseFolder(QWidget* parent, const QString& startFolder) override
    {
        startFolders.append(startFolder);
        QString folder;
        if (!folders.empty()) {
            folder = folders.front();
            folders.pop_front();
        }
        if (!realChooser)
            return folder;
        // The program's own chooser, with what it does to the window beneath,
        // answered from inside its event loop.
        QTimer::singleShot(0, parent, [parent, folder] {
            auto* chooser = parent->findChild<QFileDialog*>();
            if (!chooser)
                return;
            if (folder.isEmpty()) {
                chooser->reject();
                return;
            }
            chooser->setDirectory(folder);
            chooser->selectFile(folder);
            static_cast<QDialog*>(chooser)->accept();
        });
        return zelm::app::StandardDialogs().chooseFolder(parent, startFolder);
    }
    void showStartFailure(const QString& message) override { failures.append(message); }
    void showStartNotice(const QString& message) override { notices.append(message); }

    bool answerYes = false;
    std::deque<QString> folders;                         // answers of the folder chooser; empty: cancelled
    bool realChooser = false;                            // the answers given through the program's own chooser
    QList<zelm::app::DefaultAnswer> preselectedAnswers;  // of each followed question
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

// The screen's own labels: a run window's line naming its folder, checked
// on its own, is left out.
inline QStringList visibleLabels(const QWidget* window)
{
    QStringList texts = visibleTexts<QLabel>(window);
    if (const auto* folder = window->findChild<QLabel*>(QStringLiteral("folder")); folder && folder->isVisible())
        texts.removeOne(folder->text());
    return texts;
}

inline QStringList visibleButtons(const QWidget* window)
{
    return visibleTexts<QPushButton>(window);
}
