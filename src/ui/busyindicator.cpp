// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/busyindicator.h"

#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <numbers>

namespace abgleich {

namespace {
constexpr int kDots = 12;
constexpr int kStepMs = 80;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent), cancelButton_(new QPushButton(QStringLiteral("Abbrechen"), parent)) {
    setObjectName(QStringLiteral("ActivityIndicator"));
    setFixedSize(kLargeSize, kLargeSize);
    // The ring never takes a click, so whatever lies under it stays usable while it turns.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // One of 12 steps every 80 ms, so one full turn of the ring takes about a second.
        step_ = (step_ + 1) % kDots;
        update();
    });
    hide();
    cancelButton_->setObjectName(QStringLiteral("BusyCancel"));
    cancelButton_->setFocusPolicy(Qt::NoFocus); // Esc and the keys stay with the window
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (cancel_)
            cancel_();
    });
}

void BusyIndicator::startWait(std::function<void()> cancel) {
    cancel_ = std::move(cancel);
    // endWait stops the ring only if this wait started it; a ring already running through start
    // keeps turning afterwards.
    turnedBeforeWait_ = isAnimating();
    start();
    placeCancelButton();
    cancelButton_->show();
    cancelButton_->raise();
}

void BusyIndicator::endWait() {
    // Clearing the callback makes waiting() false and turns a later click on the hidden button
    // into nothing.
    cancel_ = nullptr;
    cancelButton_->hide();
    if (!turnedBeforeWait_)
        stop();
}

void BusyIndicator::moveEvent(QMoveEvent*) {
    // The button is a sibling and does not move with the ring, so it is placed again whenever the
    // ring moves.
    placeCancelButton();
}

void BusyIndicator::placeCancelButton() {
    cancelButton_->adjustSize();
    // x() and y() are in the parent's coordinates, which the sibling button shares: centred under
    // the ring, 4 pixels below it.
    cancelButton_->move(x() + (width() - cancelButton_->width()) / 2, y() + height() + 4);
}

void BusyIndicator::start() {
    timer_.start();
    show();
    raise();
}

void BusyIndicator::stop() {
    timer_.stop();
    hide();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // 5 pixels are kept free at the edge for the dots, whose radius is 3.5.
    const double radius = width() / 2.0 - 5;
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * std::numbers::pi * i / kDots;
        // The dot at step_ has age 0 and is opaque; older dots fade. E.g. step 3: dot 2 has age 1
        // and alpha 11/12, dot 4 has age 11 and alpha 1/12.
        const int age = (step_ - i + kDots) % kDots;
        QColor colour(40, 80, 160);
        colour.setAlphaF(1.0 - age / double(kDots));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Angle 0 is straight up; sine for x and negative cosine for y place the dots clockwise.
        p.drawEllipse(centre + QPointF(radius * std::sin(angle), -radius * std::cos(angle)), 3.5,
                      3.5);
    }
}

} // namespace abgleich
