#include "tests/support/windowrig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

void Click(frmMain &window, const QString &button)
{
    QTest::mouseClick(Find(window, button), Qt::LeftButton);
}

void Set(frmMain &window, const QString &setting)
{
    const QString name = setting.section('=', 0, 0);
    const QString value = setting.section('=', 1);
    if (auto *list = qobject_cast<QComboBox *>(Find(window, name)))
        list->setCurrentIndex(value.mid(1).toInt());
    else Find<QLineEdit>(window, name)->setText(value);
}

QString Shown(frmMain &window, const QString &name)
{
    if (auto *list = qobject_cast<QComboBox *>(Find(window, name))) return list->currentText();
    return Find<QLineEdit>(window, name)->text();
}

QStringList LogLines(frmMain &window)
{
    QStringList lines = Find<QPlainTextEdit>(window, "txtMonitor")->toPlainText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

FakeWindow::FakeWindow(std::set<int> ports) : sio(new FakeSio)
{
    sio->openable = std::move(ports);
    window = std::make_unique<frmMain>(std::unique_ptr<SioLibrary>(sio));
}

void FakeWindow::Open()
{
    Click(*window, "cmdOpenPort");
    QVERIFY(Find(*window, "cmdClosePort")->isEnabled());
}
