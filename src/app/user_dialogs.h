#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace zelm::app {

// Which answer of a question box Enter gives before the user moves.
enum class DefaultAnswer {
    Yes,
    No
};

// The modal dialogs the program asks the user through; tests answer them.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A yes/no question box with the question icon; true for はい.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& question) = 0;
    // The same box, its text asked of `question` again while it is open: what
    // it speaks of (a run under it) goes on meanwhile.
    virtual bool askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question,
                                   DefaultAnswer preselected) = 0;
    // The folder chooser, modal to `parent`, starting in `startFolder` (empty:
    // where the chooser starts by itself). Returns the folder, empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& startFolder) = 0;
    // A failure that keeps the program from starting.
    virtual void showStartFailure(const QString& message) = 0;
    // Something the user must know before working on (the program starts).
    virtual void showStartNotice(const QString& message) = 0;
};

// The platform's own dialogs.
class StandardDialogs final : public UserDialogs {
public:
    bool askYesNo(QWidget* parent, const QString& title, const QString& question) override;
    bool askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question,
                           DefaultAnswer preselected) override;
    QString chooseFolder(QWidget* parent, const QString& startFolder) override;
    void showStartFailure(const QString& message) override;
    void showStartNotice(const QString& message) override;
};

}  // namespace zelm::app
