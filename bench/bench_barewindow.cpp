// The yardstick for bench/idle-memory.sh: a bare Qt Widgets window built from a form (.ui), with
// the form's widgets of the same classes, nesting and geometry, and nothing else (no texts, no
// style, no timers). Shows it and waits until it is closed or killed.
// Usage: bench_barewindow FORM.ui

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

namespace {

QWidget *MakeWidget(const QString &kind, QWidget *parent)
{
    if (kind == u"QWidget") return new QWidget(parent);
    if (kind == u"QGroupBox") return new QGroupBox(parent);
    if (kind == u"QLabel") return new QLabel(parent);
    if (kind == u"QPushButton") return new QPushButton(parent);
    if (kind == u"QComboBox") return new QComboBox(parent);
    if (kind == u"QLineEdit") return new QLineEdit(parent);
    if (kind == u"QPlainTextEdit") return new QPlainTextEdit(parent);
    qFatal("bench_barewindow: no widget of class %s", qPrintable(kind));
}

// The form's top widget with all its children; of the properties only geometry is taken over.
QWidget *BuildForm(QFile &form)
{
    QXmlStreamReader xml(&form);
    std::vector<QWidget *> open;  // the widget being read, after its parents
    QWidget *top = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"widget") {
            QWidget *w = MakeWidget(xml.attributes().value(QLatin1String("class")).toString(),
                                    open.empty() ? nullptr : open.back());
            if (!top) top = w;
            open.push_back(w);
        } else if (xml.isStartElement() && xml.name() == u"rect" && !open.empty()) {
            QRect r;
            while (xml.readNextStartElement()) {
                const QString name = xml.name().toString();
                const int value = xml.readElementText().toInt();
                if (name == u"x") r.moveLeft(value);
                if (name == u"y") r.moveTop(value);
                if (name == u"width") r.setWidth(value);
                if (name == u"height") r.setHeight(value);
            }
            open.back()->setGeometry(r);
        } else if (xml.isEndElement() && xml.name() == u"widget") {
            open.pop_back();
        }
    }
    if (xml.hasError() || !top) qFatal("bench_barewindow: %s", qPrintable(xml.errorString()));
    return top;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) qFatal("Usage: bench_barewindow FORM.ui");
    QFile form(QString::fromLocal8Bit(argv[1]));
    if (!form.open(QIODevice::ReadOnly)) qFatal("bench_barewindow: cannot read %s", argv[1]);
    const std::unique_ptr<QWidget> window(BuildForm(form));
    window->setWindowTitle(QCoreApplication::applicationName());  // for finding it on the display
    window->show();
    return app.exec();
}
