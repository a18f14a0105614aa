#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Answers the modal boxes and dialogs that code under test opens: each one
// seen is recorded, then handled by the given action (by default a message
// box gets `button`, a dialog is rejected).
class ModalAnswerer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text; // a message box's text
        QString className;
    };

    explicit ModalAnswerer(QMessageBox::StandardButton button = QMessageBox::No)
        : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start(20);
    }

    // Called for each dialog that is not a message box, before it is closed.
    void setDialogAction(std::function<void(QDialog *)> action) { m_dialogAction = std::move(action); }

    const QList<Seen> &seen() const { return m_seen; }

private:
    void poll()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == m_pLast)
            return;
        m_pLast = pModal;
        Seen seen{pModal->windowTitle(), QString(), QString::fromLatin1(pModal->metaObject()->className())};
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal)) {
            seen.text = pBox->text();
            m_seen.append(seen);
            QAbstractButton *pButton = pBox->button(m_button);
            if (!pButton)
                pButton = pBox->buttons().value(0);
            pButton->click();
        } else if (auto *pDialog = qobject_cast<QDialog *>(pModal)) {
            m_seen.append(seen);
            if (m_dialogAction)
                m_dialogAction(pDialog);
            if (pDialog->isVisible())
                pDialog->reject();
        }
    }

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    QPointer<QWidget> m_pLast;
    QList<Seen> m_seen;
    std::function<void(QDialog *)> m_dialogAction;
};
