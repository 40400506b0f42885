// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/anchoredpanel.h"

#include <QResizeEvent>

namespace abgleich {

// The design size is the reference for every anchor offset; resizing to it makes the width and
// height differences zero at the start.
AnchoredPanel::AnchoredPanel(const QString& name, QSize designSize, QWidget* parent)
    : QWidget(parent), design_(designSize) {
    setObjectName(name);
    resize(designSize);
}

// The control is placed at once for the panel's current size, so a control added after a resize
// still keeps its distance to its anchored edges.
void AnchoredPanel::place(QWidget* control, QRect design, int anchors) {
    control->setParent(this);
    items_.push_back({control, design, anchors, std::nullopt});
    apply(items_.back());
}

AnchoredPanel::Item* AnchoredPanel::find(QWidget* control) {
    for (Item& item : items_) {
        if (item.control == control)
            return &item;
    }
    return nullptr;
}

void AnchoredPanel::setControlLeft(QWidget* control, int left) {
    if (Item* item = find(control)) {
        const bool followsRight = (item->anchors & Right) && !(item->anchors & Left);
        // A control anchored right but not left gets the width difference added to its left edge
        // by apply, so that difference is taken off here first; e.g. design width 400, panel 500,
        // left 450 stores 350, and apply puts it back at 450.
        item->design.moveLeft(left - (followsRight ? width() - design_.width() : 0));
        apply(*item);
    }
}

void AnchoredPanel::setControlTop(QWidget* control, int top) {
    if (Item* item = find(control)) {
        const bool followsBottom = (item->anchors & Bottom) && !(item->anchors & Top);
        // Same correction as for the left edge, with the height difference for a control anchored
        // to the bottom only.
        item->design.moveTop(top - (followsBottom ? height() - design_.height() : 0));
        apply(*item);
    }
}

void AnchoredPanel::placeNarrow(QWidget* control, QRect narrow) {
    if (Item* item = find(control)) {
        item->narrow = narrow;
        apply(*item);
    }
}

void AnchoredPanel::setNarrowLayout(int below, int height) {
    narrowBelow_ = below;
    narrowHeight_ = height;
}

void AnchoredPanel::apply(const Item& item) {
    // While the panel is narrow, a control with a narrow rectangle stands exactly there and its
    // anchors are ignored.
    if (narrow_ && item.narrow) {
        item.control->setGeometry(*item.narrow);
        return;
    }
    const int dw = width() - design_.width();
    const int dh = height() - design_.height();
    QRect r = item.design;
    // Anchored on both sides, the control stretches by the width difference, never below 0; e.g.
    // design width 100 and a panel 150 narrower gives width 0, not -50.
    if ((item.anchors & Right) && (item.anchors & Left))
        r.setWidth(std::max(0, r.width() + dw));
    else if (item.anchors & Right)
        r.moveLeft(r.left() + dw);
    if ((item.anchors & Bottom) && (item.anchors & Top))
        r.setHeight(std::max(0, r.height() + dh));
    else if (item.anchors & Bottom)
        r.moveTop(r.top() + dh);
    item.control->setGeometry(r);
}

void AnchoredPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Too narrow for one row: the second row below, the panel taller.
    if (const bool narrow = narrowBelow_ > 0 && width() < narrowBelow_; narrow != narrow_) {
        narrow_ = narrow;
        setFixedHeight(narrow ? narrowHeight_ : design_.height());
    }
    // Every control is laid out again, narrow ones included, because the offsets depend on the new
    // size.
    for (const Item& item : items_)
        apply(item);
}

} // namespace abgleich
