/*
 * Checks the settings form against a small settings file written to a temporary folder. The file
 * is loaded into the process-wide parameter store, and each form built afterwards shows the
 * store's values in its edits. The tests then compare the layout and texts, and click the buttons
 * to see that they only signal the way back. Because the store is shared, a test that loads
 * another file has to load this one again before it ends.
 */
#include "tapfit_base/parameter.h"
#include "tapfit_base/setting.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSetting : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder when the test object goes, so the settings file lasts for all the tests.
    QTemporaryDir m_dir;
    QString m_ini;
    // Kept as bytes because buttonsReturnToMenu compares the file with it exactly. The two values
    // differ, so mixing up X and Y would show.
    const QByteArray m_iniText = "[TargetItem]\nTARGET_X=7\nTARGET_Y=9\n";

private slots:
    void initTestCase()
    {
        m_ini = m_dir.filePath("PJT_Setting.ini");
        QFile f(m_ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_iniText);
        // Closing flushes the buffered text to disk; reload() has to come after it to read the
        // whole file.
        f.close();
        parameter::instance()->reload(m_ini);
    }

    void form()
    {
        setting w;
        QCOMPARE(w.objectName(), QStringLiteral("setting"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(w.size(), QSize(489, 379));
        QCOMPARE(w.minimumSize(), QSize(489, 379));
        // Minimum and maximum equal to the size mean that the user cannot resize the form.
        QCOMPARE(w.maximumSize(), QSize(489, 379));
        QVERIFY(w.isWindow());

        // Children in creation order.
        QStringList names;
        // children() lists direct children in the order they were added; the filter drops objects
        // that are not widgets, such as layouts.
        for (QObject *c : w.children())
            if (c->isWidgetType())
                names << c->objectName();
        QCOMPARE(names, (QStringList{"count_edit", "pushButton_OK", "pushButton_Cancel", "label",
                                     "TxM_edit", "label_2", "TxD_edit", "TyM_edit", "TyD_edit",
                                     "label_3", "label_4", "label_5"}));
    }

    void children_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");

        // The file holds neither this 10 nor the 1 of the two MULTIPLE edits; only the DIVISION
        // edits take their texts, 7 and 9, from it.
        QTest::newRow("count_edit") << "count_edit" << "QLineEdit" << QRect(280, 40, 113, 31) << "10";
        QTest::newRow("pushButton_OK") << "pushButton_OK" << "QPushButton" << QRect(100, 300, 75, 31) << "OK";
        QTest::newRow("pushButton_Cancel")
            << "pushButton_Cancel" << "QPushButton" << QRect(300, 300, 75, 31) << "Cancel";
        QTest::newRow("label") << "label" << "QLabel" << QRect(110, 40, 131, 31) << "TARGET_COUNT";
        QTest::newRow("TxM_edit") << "TxM_edit" << "QLineEdit" << QRect(280, 90, 113, 31) << "1";
        QTest::newRow("label_2") << "label_2" << "QLabel" << QRect(80, 90, 171, 31) << "TARGET_X_MULTIPLE";
        QTest::newRow("TxD_edit") << "TxD_edit" << "QLineEdit" << QRect(280, 140, 113, 31) << "7";
        QTest::newRow("TyM_edit") << "TyM_edit" << "QLineEdit" << QRect(280, 190, 113, 31) << "1";
        QTest::newRow("TyD_edit") << "TyD_edit" << "QLineEdit" << QRect(280, 240, 113, 31) << "9";
        QTest::newRow("label_3") << "label_3" << "QLabel" << QRect(80, 140, 161, 31) << "TARGET_X_DIVISION";
        QTest::newRow("label_4") << "label_4" << "QLabel" << QRect(80, 190, 171, 31) << "TARGET_Y_MULTIPLE";
        QTest::newRow("label_5") << "label_5" << "QLabel" << QRect(80, 240, 171, 31) << "TARGET_Y_DIVISION";
    }

    void children()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);

        setting w;
        QWidget *child = w.findChild<QWidget *>(name);
        // findChild() gives null for an unknown name, so this must precede the uses below.
        QVERIFY(child);
        // className() names the exact class, so even a subclass of QLineEdit would fail here.
        QCOMPARE(QString(child->metaObject()->className()), kind);
        QCOMPARE(child->geometry(), geometry);
        // QWidget has no text() of its own, hence the casts. Another kind of widget would leave
        // this empty and fail, since every row expects some text.
        QString shown;
        if (auto *e = qobject_cast<QLineEdit *>(child))
            shown = e->text();
        else if (auto *b = qobject_cast<QPushButton *>(child))
            shown = b->text();
        else if (auto *l = qobject_cast<QLabel *>(child))
            shown = l->text();
        QCOMPARE(shown, text);
    }

    void unsetTargetShowsZero()
    {
        QTemporaryDir empty;
        // The new folder holds no such file, so neither target has a value to read.
        parameter::instance()->reload(empty.filePath("PJT_Setting.ini"));
        setting w;
        QCOMPARE(w.findChild<QLineEdit *>("TxD_edit")->text(), QStringLiteral("0"));
        QCOMPARE(w.findChild<QLineEdit *>("TyD_edit")->text(), QStringLiteral("0"));
        // Puts 7 and 9 back; buttonsReturnToMenu runs later and expects the store to hold 7.
        parameter::instance()->reload(m_ini);
    }

    void buttonsReturnToMenu_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << "pushButton_OK";
        QTest::newRow("Cancel") << "pushButton_Cancel";
    }

    void buttonsReturnToMenu()
    {
        QFETCH(QString, button);
        setting w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy back(&w, &setting::backMenu);

        auto *edit = w.findChild<QLineEdit *>("TxD_edit");
        // Differs from the stored 7, so a button that applied the edit would be noticed below.
        edit->setText("3");
        auto *b = w.findChild<QPushButton *>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(back.count(), 1);

        // Nothing is applied and the file is untouched.
        QCOMPARE(parameter::instance()->targetXDivision(), 7);
        QFile f(m_ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compares every byte, so even rewriting the same values in another layout would fail.
        QCOMPARE(f.readAll(), m_iniText);
        // The screen keeps what the user typed.
        QCOMPARE(edit->text(), QStringLiteral("3"));
    }
};

QTEST_MAIN(TestSetting)
#include "tst_setting.moc"
