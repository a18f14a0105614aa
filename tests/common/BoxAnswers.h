#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Plays a user who goes on with an upload, for as long as it lives: the
// "Upload programs" box (programs that do not fit, or what the unit does not
// keep) is answered with its upload button, any other message box with its
// default button. Each box is noted as "Title: text".
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(bool goOn = true)
        : m_goOn(goOn)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswers::tick);
        m_timer.start();
    }

    // Every box seen, in order.
    const QStringList &boxes() const { return m_boxes; }
    // The boxes other than "Upload programs": refusals and failures.
    QStringList others() const
    {
        QStringList result;
        for (const QString &box : m_boxes) {
            if (!box.startsWith(QLatin1String("Upload programs: ")))
                result << box;
        }
        return result;
    }

private:
    void tick()
    {
        auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!pBox || pBox == m_pSeen)
            return;
        m_pSeen = pBox;
        m_boxes << pBox->windowTitle() + QStringLiteral(": ") + pBox->text();
        const QPointer<QMessageBox> pTarget(pBox);
        const bool goOn = m_goOn;
        // from a queued call, so this tick returns before the box's loop ends
        QMetaObject::invokeMethod(this, [pTarget, goOn] {
            if (!pTarget)
                return;
            QAbstractButton *pButton = pTarget->defaultButton();
            if (goOn && pTarget->windowTitle() == QLatin1String("Upload programs")) {
                for (QAbstractButton *pCandidate : pTarget->buttons()) {
                    if (pCandidate->text().startsWith(QLatin1String("Upload")))
                        pButton = pCandidate;
                }
            }
            if (!pButton)
                pButton = pTarget->escapeButton();
            if (pButton)
                pButton->click();
        }, Qt::QueuedConnection);
    }

    bool m_goOn;
    QTimer m_timer;
    QPointer<QMessageBox> m_pSeen;
    QStringList m_boxes;
};
