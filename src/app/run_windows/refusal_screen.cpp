#include "refusal_screen.h"

namespace zelm::app::run_windows {

void showRefusal(RunWindow& window, runs::Admission admission, const runs::RefusalText& text)
{
    switch (admission) {
    case runs::Admission::Ready: return;
    case runs::Admission::NothingListed:
    case runs::Admission::FolderUnwritable: window.showAbortedScreen(text.reason); return;
    case runs::Admission::TooManyFiles:
    case runs::Admission::FolderUnreadable: window.showErrorScreen(text.heading, text.reason, 10); return;
    case runs::Admission::NotAnEncryptedName:  // the name error screen: the reason large, under an empty line
        window.showErrorScreen(text.heading, text.reason, 15);
        return;
    }
}

}  // namespace zelm::app::run_windows
