// kivano-drop-target REPORT X Y W H: a window of another client at that place. It accepts any
// drag, and on a drop appends to REPORT the offered actions, the chosen action, the URLs and the
// text, then quits. "ready" is written once the window is on screen.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

class DropTarget : public QWidget {
public:
    explicit DropTarget(const QString& report)
        : report_(report)
    {
        setAcceptDrops(true);
    }

    void write(const QByteArray& line)
    {
        QFile file(report_);
        if (file.open(QIODevice::Append))
            file.write(line + '\n');
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        event->acceptProposedAction();
        write("actions " + QByteArray::number(int(event->possibleActions())));
        write("action " + QByteArray::number(int(event->dropAction())));
        for (const QUrl& url : event->mimeData()->urls())
            write("url " + url.toEncoded());
        if (event->mimeData()->hasText())
            write("text " + event->mimeData()->text().toUtf8());
        write("done");
        QTimer::singleShot(200, qApp, &QCoreApplication::quit);
    }

private:
    QString report_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    DropTarget target(args[1]);
    target.setGeometry(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());
    target.show();
    QTimer::singleShot(300, &target, [&target] { target.write("ready"); });
    return app.exec();
}
