// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "window/operator.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace abgleich::test {

namespace {

// Poll interval of the timer; the activation limit below counts in these ticks, so 5000 / 10 gives
// 500 ticks.
constexpr int kPollMs = 10;
// A dialog that has not become active after this long is reported and closed.
constexpr int kActivationTicks = 5000 / kPollMs;

// Only space and newline get keys of their own; any other character sends its upper-case code
// point, and the character itself travels as the event's text.
Qt::Key keyFor(QChar c) {
    if (c == u' ')
        return Qt::Key_Space;
    if (c == u'\n')
        return Qt::Key_Return;
    // Qt's key codes for Latin-1 characters are those of their capital letters.
    return Qt::Key(c.toUpper().unicode());
}

// QTest's window-level events need window coordinates; (-1, -1) selects the centre, so a 100x30
// widget gives (49, 14) before mapping.
QPoint windowPoint(QWidget* widget, QPoint at) {
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    return widget->mapTo(widget->window(), at);
}

} // namespace

namespace input {

void press(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window, key, modifiers);
}

void type(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, keyFor(c), QString(c), Qt::NoModifier);
}

void click(QWidget* widget, QPoint at, Qt::MouseButton button) {
    // The click goes to the top-level QWindow at the mapped point, so it reaches whatever child
    // lies there, as a real click would.
    QTest::mouseClick(widget->window()->windowHandle(), button, {}, windowPoint(widget, at));
}

void drag(QWidget* widget, QPoint from, QPoint to) {
    // Step k lands at from + (to - from) * k / 8, so a drag from (0,0) to (80,0) moves 10 px per
    // step, each move delayed 10 ms.
    constexpr int kSteps = 8;
    QWindow* window = widget->window()->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, windowPoint(widget, from));
    for (int step = 1; step <= kSteps; ++step)
        QTest::mouseMove(window, windowPoint(widget, from + (to - from) * step / kSteps), 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, windowPoint(widget, to));
}

QWindow* focusWindow() {
    return QGuiApplication::focusWindow();
}

} // namespace input

DialogOperator::DialogOperator() {
    // On the application, so every widget's Show event passes through eventFilter, whichever code
    // opened the dialog.
    qApp->installEventFilter(this);
    poll_.setInterval(kPollMs);
    // A modal dialog is shown before its own event loop runs and takes the focus; the timer keeps
    // firing inside that loop, where the answer can be given.
    connect(&poll_, &QTimer::timeout, this, &DialogOperator::answerPending);
    poll_.start();
}

DialogOperator::~DialogOperator() {
    qApp->removeEventFilter(this);
}

void DialogOperator::expect(const QString& expected, Action action) {
    answers_.push_back({expected, std::move(action)});
}

QString DialogOperator::describe(const QWidget* dialog) {
    QString text =
        QString::fromLatin1(dialog->metaObject()->className()) + u": "_s + dialog->windowTitle();
    if (const auto* box = qobject_cast<const QMessageBox*>(dialog))
        text += u": "_s + box->text();
    return text;
}

bool DialogOperator::eventFilter(QObject* watched, QEvent* event) {
    // Only top-level dialogs are queued; each Show is recorded, so a dialog shown twice is
    // described and queued twice.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && qobject_cast<QDialog*>(widget)) {
            shown_ << describe(widget);
            pending_.push_back(widget);
        }
    }
    // The event is never consumed, so the dialog shows as usual.
    return QObject::eventFilter(watched, event);
}

void DialogOperator::answerPending() {
    // Drops dialogs that were deleted (null QPointer) or hidden before their turn.
    while (!pending_.empty() && (!pending_.front() || !pending_.front()->isVisible()))
        pending_.pop_front();
    if (pending_.empty())
        return;
    QWidget* dialog = pending_.front();
    // Input waits until the dialog is the active, top modal window and owns the focus window, so
    // keys cannot land in another window.
    if (!dialog->isActiveWindow() || QApplication::activeModalWidget() != dialog ||
        input::focusWindow() != dialog->windowHandle()) {
        // Ticks count only while the front dialog is waiting; at 500 (about 5 s) it is rejected
        // and dropped.
        if (++waitedTicks_ < kActivationTicks)
            return;
        problems_ << u"never became active: "_s + describe(dialog);
        static_cast<QDialog*>(dialog)->reject();
        waitedTicks_ = 0;
        pending_.pop_front();
        return;
    }
    waitedTicks_ = 0;
    pending_.pop_front();
    // With no answer lined up, Esc still closes the dialog, so the test reports a problem instead
    // of hanging.
    if (answers_.empty()) {
        problems_ << u"unexpected: "_s + describe(dialog);
        input::press(dialog->windowHandle(), Qt::Key_Escape);
        return;
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    // A mismatch is recorded but the answer still runs, so later answers stay in step with later
    // dialogs.
    if (!describe(dialog).contains(answer.expected))
        problems_ << u"expected "_s + answer.expected + u", got "_s + describe(dialog);
    answer.action(dialog);
}

DialogOperator::Action DialogOperator::pressing(Qt::Key key) {
    return [key](QWidget* dialog) { input::press(dialog->windowHandle(), key); };
}

DialogOperator::Action DialogOperator::typing(const QString& text, Qt::Key then) {
    return [text, then](QWidget* dialog) {
        input::type(dialog->windowHandle(), text);
        // A completion list that pops up under the typed text (the file dialog's) is
        // dismissed first, as the operator does before confirming what was typed.
        QTest::qWait(100);
        // At most five tries of 20 ms each, so a popup that keeps reopening cannot hold the answer
        // forever.
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
            input::press(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
            QTest::qWait(20);
        }
        input::press(dialog->windowHandle(), then);
    };
}

DialogOperator::Action DialogOperator::clicking(const char* buttonName) {
    return [name = QString::fromLatin1(buttonName)](QWidget* dialog) {
        // Does nothing when no push button has that object name.
        if (auto* button = dialog->findChild<QPushButton*>(name))
            input::click(button);
    };
}

DialogOperator::Action DialogOperator::authorising(const QString& password,
                                                   const QString& comment) {
    return [password, comment](QWidget* dialog) {
        QWidget* commentField = dialog->findChild<QWidget*>(u"Kommentar"_s);
        // The comment is typed only when one is given and its field is shown; Ctrl+A selects the
        // old text so typing replaces it.
        if (!comment.isEmpty() && commentField && commentField->isVisible()) {
            input::click(commentField);
            input::press(dialog->windowHandle(), Qt::Key_A, Qt::ControlModifier);
            input::type(dialog->windowHandle(), comment);
        }
        // The click moves the focus from the comment to the password; without that field the
        // password goes to whatever has the focus.
        if (QWidget* passwordField = dialog->findChild<QWidget*>(u"Edit_PW"_s))
            input::click(passwordField);
        input::type(dialog->windowHandle(), password);
        input::press(dialog->windowHandle(), Qt::Key_Return);
    };
}

} // namespace abgleich::test
