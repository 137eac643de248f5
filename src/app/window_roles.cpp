/*
 * Supplies Qt's accessibility layer with a window-role interface for top-level widgets of three
 * chosen classes.
 */
#include "window_roles.h"

#include "ge_dialog.h"
#include "run_windows/run_window.h"
#include "text_viewer.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <utility>

namespace zelm::app {
namespace {

QAccessibleInterface* asWindow(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow())
        return nullptr;
    if (qobject_cast<run_windows::RunWindow*>(widget) || qobject_cast<TextViewer*>(widget) ||
        qobject_cast<GeDialog*>(widget))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // Null declines the object, which leaves it to other installed factories and to Qt's own
    // default handling.
    return nullptr;
}

}  // namespace

void announceWindowsAsWindows()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(asWindow);
}

}  // namespace zelm::app
