#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers the next modal widget (message box, file dialog, any dialog) once
// the event loop shows it, after noting its title and, for a message box,
// its text and icon. Create it before the action that opens the modal widget:
//
//   ModalAnswer box;                       // presses the default button
//   tab.onOpenBuiltinsClicked();
//   QVERIFY(box.wasShown());
//   QCOMPARE(box.title(), "Load built-in table");
//
// With a class name it waits for a modal widget of that class only, so one
// answer per step can be set up for a file dialog followed by a message box.
class ModalAnswer : public QObject
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalAnswer(Handler handler = {}, const char *pClassName = nullptr)
        : m_handler(std::move(handler)), m_pOnlyClass(pClassName)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::poll);
        m_timer.start();
    }

    bool wasShown() const { return m_shown; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QMessageBox::Icon icon() const { return m_icon; }
    QString className() const { return m_className; }

    // A message box is answered with its default (or escape) button, any
    // other dialog is rejected, unless a handler is given.
    static void pressDefault(QWidget *pModal)
    {
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal)) {
            QAbstractButton *pButton = pBox->defaultButton();
            if (!pButton)
                pButton = pBox->escapeButton();
            if (!pButton && !pBox->buttons().isEmpty())
                pButton = pBox->buttons().first();
            if (pButton) {
                pButton->click();
                return;
            }
        }
        if (auto *pDialog = qobject_cast<QDialog *>(pModal))
            pDialog->reject();
        else
            pModal->close();
    }

private:
    void poll()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal || m_shown || (m_pOnlyClass && !pModal->inherits(m_pOnlyClass)))
            return;
        m_timer.stop();
        m_shown = true;
        m_title = pModal->windowTitle();
        m_className = QString::fromLatin1(pModal->metaObject()->className());
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal)) {
            m_text = pBox->text();
            m_icon = pBox->icon();
        }
        if (m_handler)
            m_handler(pModal);
        else
            pressDefault(pModal);
    }

    Handler m_handler;
    const char *m_pOnlyClass;
    QTimer m_timer;
    bool m_shown = false;
    QString m_title;
    QString m_text;
    QString m_className;
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
};
