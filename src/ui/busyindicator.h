// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace abgleich {

// The busy indicator `ActivityIndicator`: a ring of dots that turns while the tool waits for the
// bench. It is visible only while it turns. During a wait the operator can end, a button
// "Abbrechen" (`BusyCancel`) stands below it.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLargeSize = 48;

    explicit BusyIndicator(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return timer_.isActive(); }

    // Turns with the cancel button below it until endWait; a click on the button calls
    // cancel.
    void startWait(std::function<void()> cancel);
    void endWait();
    bool waiting() const { return static_cast<bool>(cancel_); }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeCancelButton();

    QTimer timer_;
    // A sibling, not a child: the ring lets clicks through to the table under it.
    QPushButton* cancelButton_;
    std::function<void()> cancel_;
    bool turnedBeforeWait_ = false;
    int step_ = 0;
};

} // namespace abgleich
