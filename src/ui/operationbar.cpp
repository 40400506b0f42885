// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/operationbar.h"

#include "ui/controls.h"
#include "ui/intspinedit.h"
#include "ui/windowlayout.h"
#include "workflow/workbench.h"

namespace abgleich {

// Builds the operation bar from fixed-position buttons and the MS field, laid out in one row, with
// a second-row layout used below 1526 pixels (the F12 button's right edge 1218 + 300 plus 8) and
// 34 pixels more height. Each button calls one Workbench action directly; the one-point
// recalculation passes Ed_MS's current value. The workbench also drives Ed_MS: pointChosen sets
// its value, and deviceFieldsChanged raises its maximum to state().msUpperBound, so its range
// stays 0 to 0 until device fields arrive. The reset and test buttons are created and wired but
// hidden.
OperationBar::OperationBar(Workbench& bench, QWidget* parent)
    : AnchoredPanel(QStringLiteral("Operation_Panel"),
                    {layout::kClientWidth, layout::kOperationHeight}, parent) {
    setFixedHeight(layout::kOperationHeight);
    Btn_Abgleichabfrage =
        button("Btn_Abgleichabfrage", QStringLiteral("Abgleichwerte von SPS abfragen (F1)"));
    Btn_Abgleichsenden =
        button("Btn_Abgleichsenden", QStringLiteral("Abgleichwerte an SPS übertragen (F2)"));
    Btn_Import = button("Btn_Import", QStringLiteral("Import (F3)"));
    Btn_ResetTab = button("Btn_ResetTab", QStringLiteral("Tabelle rücksetzen"));
    Btn_ComputeMS =
        button("Btn_ComputeMS", QStringLiteral("Koeffizienten für MS neu berechnen (F4)"));
    Ed_MS = named(new IntSpinEdit, "Ed_MS");
    Label5 = labelFor("Label5", QStringLiteral("MS"), Ed_MS);
    onButtonFace(Ed_MS);
    Btn_computeAll =
        button("Btn_computeAll", QStringLiteral("Koeffizienten für ALLE neu berechnen (F12)"));
    BTN_Test = button("BTN_Test", QStringLiteral("BTN_Test"));

    place(Btn_Abgleichabfrage, {8, 4, 270, 30});
    place(Btn_Abgleichsenden, {284, 4, 270, 30});
    place(Btn_Import, {560, 4, 110, 30});
    place(Btn_ResetTab, {676, 4, 140, 30});
    place(Btn_ComputeMS, {822, 4, 290, 30});
    place(Label5, {1120, 9, 24, 20});
    place(Ed_MS, {1146, 6, 64, 26});
    place(Btn_computeAll, {1218, 4, 300, 30});
    place(BTN_Test, {layout::kClientWidth + 16, 4, 75, 30}); // beyond the right edge
    // Narrower than the row needs (F12 ends at 1518), the computations take a second row.
    placeNarrow(Btn_ComputeMS, {8, 38, 290, 30});
    placeNarrow(Label5, {306, 43, 24, 20});
    placeNarrow(Ed_MS, {332, 40, 64, 26});
    placeNarrow(Btn_computeAll, {404, 38, 300, 30});
    setNarrowLayout(1218 + 300 + 8, layout::kOperationHeight + 34);
    Btn_ResetTab->hide();
    BTN_Test->hide();
    Ed_MS->setMinValue(0);
    Ed_MS->setMaxValue(0);
    Ed_MS->setValue(1);

    Workbench* b = &bench;
    connect(Btn_Abgleichabfrage, &QPushButton::clicked, b,
            [b] { b->readCorrectionData(Trigger::Button); });
    connect(Btn_Abgleichsenden, &QPushButton::clicked, b, &Workbench::upload);
    connect(Btn_Import, &QPushButton::clicked, b, &Workbench::importRecord);
    connect(Btn_ResetTab, &QPushButton::clicked, b, &Workbench::resetTable);
    connect(Btn_ComputeMS, &QPushButton::clicked, b,
            [this, b] { b->recalculatePoint(Ed_MS->value()); });
    connect(Btn_computeAll, &QPushButton::clicked, b, [b] { b->recalculateAll(Trigger::Button); });
    connect(b, &Workbench::pointChosen, Ed_MS, &IntSpinEdit::setValue);
    connect(b, &Workbench::deviceFieldsChanged, Ed_MS,
            [this, b] { Ed_MS->setMaxValue(b->state().msUpperBound); });
}

} // namespace abgleich
