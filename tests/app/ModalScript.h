#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QWidget>

#include <functional>

// Plays the user at modal dialogs: each time a different modal dialog becomes
// active, the next step is called with it. Message boxes are recorded and
// answered with OK.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;

    struct Box
    {
        QString title;
        QString text;
    };

    ModalScript()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::tick);
        m_timer.start();
    }

    void then(const Step &step) { m_steps.enqueue(step); }
    int pendingSteps() const { return m_steps.count(); }
    const QList<Box> &boxes() const { return m_boxes; }

private:
    void tick()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (!pModal) {
            m_pSeen = nullptr;
            return;
        }
        if (pModal == m_pSeen)
            return;
        m_pSeen = pModal;
        // Acting from a queued call lets this tick return first: a timer does
        // not fire again while its own slot runs, and a step may open a box.
        const QPointer<QWidget> pTarget(pModal);
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal)) {
            m_boxes.append({pBox->windowTitle(), pBox->text()});
            QMetaObject::invokeMethod(this, [pTarget] {
                if (auto *pBox = qobject_cast<QMessageBox *>(pTarget.data()))
                    pBox->button(QMessageBox::Ok)->click();
            }, Qt::QueuedConnection);
        } else if (!m_steps.isEmpty()) {
            const Step step = m_steps.dequeue();
            QMetaObject::invokeMethod(this, [pTarget, step] {
                if (pTarget)
                    step(pTarget);
            }, Qt::QueuedConnection);
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_pSeen;
    QQueue<Step> m_steps;
    QList<Box> m_boxes;
};
