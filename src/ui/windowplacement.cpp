// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace abgleich {

QRect outerGeometry(const QWidget& window) {
    // window() reaches the top-level widget. Its native handle is asked only while visible;
    // otherwise the widget's own frame geometry is used.
    const QWindow* handle = window.window()->windowHandle();
    return handle && handle->isVisible() ? handle->frameGeometry() : window.frameGeometry();
}

WindowPlacement currentPlacement(const QWidget& window, const WindowPlacement& kept) {
    WindowPlacement p = kept;
    // A hidden application counts as minimised even when the widget itself is not minimised.
    if (window.isMinimized() || QGuiApplication::applicationState() == Qt::ApplicationHidden)
        p.showCmd = kShowMinimised;
    else if (window.isMaximized())
        p.showCmd = kShowMaximised;
    else
        p.showCmd = kShowNormal;
    // normalGeometry is the restored rectangle of a maximised window. Where it is invalid or
    // empty, the current geometry is kept instead.
    const QRect normal = window.normalGeometry().isValid() && !window.normalGeometry().isEmpty()
                             ? window.normalGeometry()
                             : window.geometry();
    p.normal = normal;
    return p;
}

// 1, 5, 9 and any unknown value fall to the default and count as normal.
int showStateOf(int stored) {
    switch (stored) {
    case 2:
    case 6:
    case 7:
        return kShowMinimised;
    case 3:
        return kShowMaximised;
    default:
        return kShowNormal;
    }
}

bool placementOnMonitors(const QRect& normal) {
    // This is true exactly when the width is zero or negative, so an empty or inverted rectangle
    // is refused.
    if (normal.left() >= normal.left() + normal.width())
        return false;
    // The second corner is the last pixel inside: for 0,0 with size 100x50 it is (99,49). Each
    // corner must lie on some monitor, not necessarily the same one.
    const QPoint corners[] = {normal.topLeft(),
                              normal.topLeft() + QPoint(normal.width() - 1, normal.height() - 1)};
    for (const QPoint& corner : corners) {
        bool on = false;
        for (const QScreen* screen : QGuiApplication::screens())
            on = on || screen->geometry().contains(corner);
        if (!on)
            return false;
    }
    return true;
}

QSize screenWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

bool fitsWorkArea(const QRect& normal) {
    // The screen under the top-left corner is used, else the primary. With no screen at all the
    // window is taken to fit. Only the size is compared, not the position.
    const QScreen* screen = QGuiApplication::screenAt(normal.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return true;
    const QSize work = screen->availableGeometry().size();
    return normal.width() <= work.width() && normal.height() <= work.height();
}

QSize desktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize();
}

int pixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The logical DPI is rounded to a whole number; 96 is returned when there is no screen.
    return screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
}

QString positionsText(QPoint first, QPoint second) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(first.x())
        .arg(first.y())
        .arg(second.x())
        .arg(second.y());
}

// Right and bottom lie just outside, as left plus width: a rectangle at 10,20 of size 100x50 gives
// "10,20,110,70".
QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.left())
        .arg(r.top())
        .arg(r.left() + r.width())
        .arg(r.top() + r.height());
}

} // namespace abgleich
