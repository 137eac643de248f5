// A stand-in for a file manager in the desktop test: a small window with one
// button; pressing it starts a drag of the paths given on the command line,
// as local file URLs, the way a file manager's drag carries them. The drag
// goes wherever the pointer takes it (xdotool moves it).
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

namespace {

class DragButton final : public QPushButton {
public:
    explicit DragButton(QList<QUrl> urls) : QPushButton(QStringLiteral("drag")), urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : app.arguments().mid(1))
        urls.append(QUrl::fromLocalFile(path));
    DragButton button(urls);
    button.setWindowTitle(QStringLiteral("drag source"));
    button.resize(120, 60);
    button.move(20, 20);
    button.show();
    return app.exec();
}
