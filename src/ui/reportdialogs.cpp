// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/reportdialogs.h"

#include "core/numbers.h"
#include "ui/dialogbuttons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace abgleich {

namespace {

// Column indices of the tolerance table: the name and unit cells are read-only, and only the
// TTolerance column is read back on OK.
enum ToleranceColumn { TName, TUnit, TTolerance };
// Column indices of the standards table. SCount is passed as the column count, so it must stay the
// last enumerator.
enum StandardColumn { SId, SDescription, SCertificate, SUntil, SLab, SU, SK, SCount };

// A cell the user cannot edit. Only the editable flag is cleared, so the cell can still be
// selected, and the table owns the item once it is set.
QTableWidgetItem* fixedItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A missing item reads as an empty string, so callers need no null check. Surrounding blanks are
// dropped, so a cell of spaces counts as empty.
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

// A date as typed: in the regional short format or as yyyy-MM-dd.
QDate dateIn(const QString& text, const RegionalSettings& rs) {
    // The regional format is tried first and ISO is the fallback. With a short format of
    // dd.MM.yyyy, "31.12.2025" matches the first attempt, while "2025-12-31" fails it and is
    // parsed as ISO.
    QDate date = QDate::fromString(text, rs.shortDateFormat);
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    return date;
}

// A standard's expanded uncertainty as the register shows it: in the point's unit, or in
// percent of the reference value.
QString uncertaintyText(const ReferenceStandard& s, const RegionalSettings& rs) {
    // With no uncertainty both the U and k cells stay empty, and accept() reads two empty cells
    // back as no uncertainty.
    if (!s.uncertainty)
        return {};
    const StandardUncertainty& u = *s.uncertainty;
    // A relative uncertainty is kept as a fraction and shown in percent: 0.0025 appears as 0.25 %
    // in the regional format. accept() divides by 100 again, so a value survives the round trip.
    return u.relative ? formatGeneral(u.expanded * 100, rs) + QStringLiteral(" %")
                      : formatGeneral(u.expanded, rs);
}

} // namespace

// The dialog works on its own copy of the rows. Row k of the table stands for edit_.rows[k], and
// each tolerance is shown to three decimals, or empty when there is none.
TToleranceDialog::TToleranceDialog(const QString& deviceType, const QString& deviceId,
                                   ToleranceEdit current, const RegionalSettings& rs,
                                   QWidget* parent)
    : QDialog(parent), edit_(std::move(current)), rs_(rs) {
    setObjectName(QStringLiteral("FoToleranzen"));
    setWindowTitle(QStringLiteral("Toleranzen"));
    const std::vector<ToleranceRow>& rows = edit_.rows;
    auto* caption = new QLabel(
        QStringLiteral("Toleranzen der Geräteart %1: die zulässige Abweichung (Betrag) in der "
                       "Einheit der Messstelle. Leer: keine Toleranz; eine solche Messstelle "
                       "wird nie als i. O. bewertet.")
            .arg(deviceType));
    caption->setWordWrap(true);
    // The row count is fixed here and no row is ever added or removed, which is what lets accept()
    // match table row k to edit_.rows[k].
    Tolerances = new QTableWidget(int(rows.size()), 3);
    Tolerances->setObjectName(QStringLiteral("Tolerances"));
    Tolerances->setHorizontalHeaderLabels(
        {QStringLiteral("Messstelle"), QStringLiteral("Einheit"), QStringLiteral("Toleranz ±")});
    Tolerances->verticalHeader()->hide();
    Tolerances->horizontalHeader()->setSectionResizeMode(TName, QHeaderView::Stretch);
    Tolerances->setColumnWidth(TUnit, 70);
    Tolerances->setColumnWidth(TTolerance, 110);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int r = int(k);
        Tolerances->setItem(r, TName, fixedItem(rows[k].name));
        Tolerances->setItem(r, TUnit, fixedItem(rows[k].unit));
        auto* tolerance = new QTableWidgetItem(
            rows[k].tolerance ? formatFixed3(*rows[k].tolerance, rs_) : QString());
        tolerance->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Tolerances->setItem(r, TTolerance, tolerance);
    }
    // Builds a month spin box capped at 120. The type's interval starts at 1, while the device's
    // may be 0, which shows as "wie Geräteart" and means no interval of its own.
    const auto months = [](const char* name, int lowest, int value) {
        auto* spin = new QSpinBox;
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(lowest, 120);
        spin->setSuffix(QStringLiteral(" Monate"));
        spin->setValue(value);
        return spin;
    };
    Ed_Intervall = months("Ed_Intervall", 1, edit_.typeMonths);
    // A device without its own interval starts at 0, the special value.
    Ed_IntervallGeraet = months("Ed_IntervallGeraet", 0, edit_.deviceMonths.value_or(0));
    Ed_IntervallGeraet->setSpecialValueText(QStringLiteral("wie Geräteart"));
    // Without a device ID the field is disabled, and accept() then stores no device interval,
    // whatever the box shows.
    Ed_IntervallGeraet->setEnabled(!deviceId.trimmed().isEmpty());
    auto* intervals = new QFormLayout;
    intervals->addRow(QStringLiteral("&Kalibrierintervall der Geräteart %1:").arg(deviceType),
                      Ed_Intervall);
    intervals->addRow(QStringLiteral("Eigenes Intervall für &Gerät %1:")
                          .arg(deviceId.trimmed().isEmpty() ? QStringLiteral("–") : deviceId),
                      Ed_IntervallGeraet);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(Tolerances, 1);
    layout->addLayout(intervals);
    layout->addLayout(okCancel(this, Btn_OK, Btn_Abbrechen));
    resize(520, 520);
    // The cursor starts on the first tolerance so typing can begin at once. This is skipped when
    // there are no rows, because cell (0, TTolerance) would not exist.
    if (!rows.empty())
        Tolerances->setCurrentCell(0, TTolerance);
}

// Edits are made on a copy, so a refused cell leaves edit_, and thus edited(), as it was before OK
// was pressed.
void TToleranceDialog::accept() {
    ToleranceEdit edited = edit_;
    for (std::size_t k = 0; k < edited.rows.size(); ++k) {
        ToleranceRow& row = edited.rows[k];
        const QString text = cellText(Tolerances, int(k), TTolerance);
        // An empty cell removes the point's tolerance.
        if (text.isEmpty()) {
            row.tolerance.reset();
            continue;
        }
        const std::optional<double> value = tryStrToFloat(text, rs_);
        // Text that does not parse, infinity, NaN, zero and negative values are all refused. The
        // dialog stays open with the cursor on that cell, and later rows are not checked.
        if (!value || !std::isfinite(*value) || *value <= 0) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Toleranz für „%1“: „%2“ ist keine positive Zahl.")
                                     .arg(row.name, text));
            Tolerances->setCurrentCell(int(k), TTolerance);
            return;
        }
        // As the report prints it: to the thousandth.
        row.tolerance = asRecorded(*value);
    }
    // The intervals are taken only once every tolerance has passed.
    edited.typeMonths = Ed_Intervall->value();
    // The device's own interval is kept only if it is above 0 and the box is enabled. For example,
    // 24 months with a device ID gives 24, but 24 without a device ID, or 0 with one, gives none.
    edited.deviceMonths = Ed_IntervallGeraet->value() > 0 && Ed_IntervallGeraet->isEnabled()
                              ? std::optional(Ed_IntervallGeraet->value())
                              : std::nullopt;
    edit_ = std::move(edited);
    QDialog::accept();
}

// The table is filled from current.standards, then the choice list is built from the table's IDs,
// then current.inUse is selected if it is listed. Otherwise "(keines)" stays selected.
TStandardsDialog::TStandardsDialog(const StandardsChoice& current, const QDate& today,
                                   const RegionalSettings& rs, QWidget* parent)
    : QDialog(parent), choice_(current), today_(today), rs_(rs) {
    setObjectName(QStringLiteral("FoPruefmittel"));
    setWindowTitle(QStringLiteral("Prüfmittel"));
    Standards = new QTableWidget(0, SCount);
    Standards->setObjectName(QStringLiteral("Standards"));
    Standards->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Beschreibung"),
                                          QStringLiteral("Kalibrierschein"),
                                          QStringLiteral("kalibriert bis"), QStringLiteral("Labor"),
                                          QStringLiteral("U"), QStringLiteral("k")});
    Standards->verticalHeader()->hide();
    Standards->horizontalHeader()->setSectionResizeMode(SDescription, QHeaderView::Stretch);
    Standards->setColumnWidth(SId, 110);
    Standards->setColumnWidth(SCertificate, 130);
    Standards->setColumnWidth(SUntil, 100);
    Standards->setColumnWidth(SLab, 130);
    Standards->setColumnWidth(SU, 80);
    Standards->setColumnWidth(SK, 50);
    for (const ReferenceStandard& standard : current.standards)
        addRow(standard);
    // InUse is created only after all rows are in, and refreshChoice() returns early while it is
    // still null.
    InUse = new QComboBox;
    InUse->setObjectName(QStringLiteral("InUse"));
    refreshChoice();
    // An in-use ID that has no row is not found, so index 0, "(keines)", stays selected.
    if (const int index = InUse->findData(current.inUse); index >= 0)
        InUse->setCurrentIndex(index);
    Btn_Hinzufuegen = new QPushButton(QStringLiteral("Hinzufügen"));
    Btn_Hinzufuegen->setObjectName(QStringLiteral("Btn_Hinzufuegen"));
    // Without auto-default these buttons do not become the default button when focused, so Enter
    // does not trigger them.
    Btn_Hinzufuegen->setAutoDefault(false);
    Btn_Entfernen = new QPushButton(QStringLiteral("Entfernen"));
    Btn_Entfernen->setObjectName(QStringLiteral("Btn_Entfernen"));
    Btn_Entfernen->setAutoDefault(false);
    // Appends an empty row and opens its ID cell for typing. The choice list only changes once an
    // ID is typed, through itemChanged.
    connect(Btn_Hinzufuegen, &QPushButton::clicked, this, [this] {
        addRow({});
        Standards->setCurrentCell(Standards->rowCount() - 1, SId);
        Standards->editItem(Standards->item(Standards->rowCount() - 1, SId));
    });
    // After a removal the choice list is rebuilt. If the removed ID was the one chosen, the choice
    // falls back to "(keines)".
    connect(Btn_Entfernen, &QPushButton::clicked, this, [this] {
        if (Standards->currentRow() >= 0)
            Standards->removeRow(Standards->currentRow());
        refreshChoice();
    });
    // Only the ID and description feed the choice list, and a change of date only recolours its
    // own row. addRow and markExpired block signals, so their own item changes do not arrive here.
    connect(Standards, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == SId || item->column() == SDescription)
            refreshChoice();
        else if (item->column() == SUntil)
            markExpired(item->row());
    });
    auto* edits = new QHBoxLayout;
    edits->addWidget(Btn_Hinzufuegen);
    edits->addWidget(Btn_Entfernen);
    edits->addStretch(1);
    auto* choiceRow = new QHBoxLayout;
    auto* choiceLabel = new QLabel(QStringLiteral("Prüfmittel in Gebrauch:"));
    choiceLabel->setBuddy(InUse);
    choiceRow->addWidget(choiceLabel);
    choiceRow->addWidget(InUse, 1);
    auto* hint = new QLabel(
        QStringLiteral(
            "Datum als %1. Rot: über das Kalibrierdatum hinaus; ein solches Prüfmittel in Gebrauch "
            "wird vor dem Senden (F2) gemeldet und im Abgleichprotokoll vermerkt. U und k wie "
            "im Kalibrierschein: U in der Einheit der Messstelle, oder mit „%“ bezogen auf den "
            "Referenzwert. Jede Änderung wird als neue Fassung aufbewahrt.")
            .arg(rs_.shortDateFormat.toUpper()));
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Standards, 1);
    layout->addLayout(edits);
    layout->addLayout(choiceRow);
    layout->addWidget(hint);
    layout->addLayout(okCancel(this, Btn_OK, Btn_Abbrechen));
    resize(900, 420);
}

// Signals are blocked while the row is filled, so itemChanged does not fire once for each cell.
// The expiry mark is therefore set explicitly at the end.
void TStandardsDialog::addRow(const ReferenceStandard& standard) {
    const QSignalBlocker quiet(Standards);
    const int r = Standards->rowCount();
    Standards->insertRow(r);
    Standards->setItem(r, SId, new QTableWidgetItem(standard.id));
    Standards->setItem(r, SDescription, new QTableWidgetItem(standard.description));
    Standards->setItem(r, SCertificate, new QTableWidgetItem(standard.certificate));
    Standards->setItem(r, SUntil,
                       new QTableWidgetItem(standard.validUntil.isValid()
                                                ? rs_.formatDate(standard.validUntil.startOfDay())
                                                : QString()));
    Standards->setItem(r, SLab, new QTableWidgetItem(standard.laboratory));
    Standards->setItem(r, SU, new QTableWidgetItem(uncertaintyText(standard, rs_)));
    Standards->setItem(r, SK,
                       new QTableWidgetItem(standard.uncertainty
                                                ? formatGeneral(standard.uncertainty->k, rs_)
                                                : QString()));
    // The version is hidden in the ID cell, so it stays with its row when rows are removed, and
    // accept() reads it back from there.
    Standards->item(r, SId)->setData(Qt::UserRole, standard.version);
    markExpired(r);
}

// The mark is red only when the date parses and falls strictly before today_, so a date equal to
// today is not expired. Text that does not parse gets no mark, and accept() refuses it later.
void TStandardsDialog::markExpired(int row) {
    QTableWidgetItem* until = Standards->item(row, SUntil);
    if (!until)
        return;
    // Changing the colour or tooltip emits itemChanged, which would call this method again without
    // the blocker.
    const QSignalBlocker quiet(Standards);
    const QDate date = dateIn(until->text().trimmed(), rs_);
    const bool expired = date.isValid() && date < today_;
    until->setForeground(expired ? QBrush(Qt::red) : QBrush());
    until->setToolTip(expired ? QStringLiteral("Kalibrierung abgelaufen") : QString());
}

void TStandardsDialog::refreshChoice() {
    if (!InUse)
        return;
    // The chosen ID is read before clearing, so the selection survives the rebuild. The blocker
    // keeps the list's signals quiet while it is empty or only half filled.
    const QString chosen = InUse->currentData().toString();
    const QSignalBlocker quiet(InUse);
    InUse->clear();
    InUse->addItem(QStringLiteral("(keines)"), QString());
    for (int r = 0; r < Standards->rowCount(); ++r) {
        const QString id = cellText(Standards, r, SId);
        // Rows with a blank ID are skipped. A repeated ID is listed once, with the first row's
        // description.
        if (!id.isEmpty() && InUse->findData(id) < 0)
            InUse->addItem(id + QStringLiteral(" – ") + cellText(Standards, r, SDescription), id);
    }
    // If the chosen ID is gone, findData returns -1, and std::max turns this into 0, "(keines)".
    InUse->setCurrentIndex(std::max(0, InUse->findData(chosen)));
}

// Rows are checked in table order and checking stops at the first refusal. choice_ changes only
// when every row passes.
void TStandardsDialog::accept() {
    StandardsChoice edited;
    QStringList ids;
    for (int r = 0; r < Standards->rowCount(); ++r) {
        ReferenceStandard s;
        s.id = cellText(Standards, r, SId);
        s.description = cellText(Standards, r, SDescription);
        s.certificate = cellText(Standards, r, SCertificate);
        s.laboratory = cellText(Standards, r, SLab);
        const QString until = cellText(Standards, r, SUntil);
        const QString uText = cellText(Standards, r, SU);
        const QString kText = cellText(Standards, r, SK);
        // refuse() returns void, so "return refuse(...)" leaves accept() without closing the
        // dialog. Its row number counts from 1.
        const auto refuse = [&](const QString& why, int column) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Zeile %1: %2").arg(r + 1).arg(why));
            Standards->setCurrentCell(r, column);
        };
        if (s.id.isEmpty() && s.description.isEmpty() && s.certificate.isEmpty() &&
            until.isEmpty() && s.laboratory.isEmpty() && uText.isEmpty() && kText.isEmpty())
            continue; // an empty row added and left
        if (s.id.isEmpty())
            return refuse(QStringLiteral("Die ID fehlt."), SId);
        // Each ID is compared with those already accepted, so the first occurrence passes and the
        // later one is refused. The comparison is case-sensitive.
        if (ids.contains(s.id))
            return refuse(QStringLiteral("Die ID „%1“ steht schon in einer Zeile davor.").arg(s.id),
                          SId);
        // A report names the standard by what it is and by its certificate.
        if (s.description.isEmpty())
            return refuse(QStringLiteral("Die Beschreibung fehlt."), SDescription);
        if (s.certificate.isEmpty())
            return refuse(QStringLiteral("Der Kalibrierschein fehlt."), SCertificate);
        s.validUntil = dateIn(until, rs_);
        if (!s.validUntil.isValid())
            return refuse(QStringLiteral("„%1“ ist kein Datum (%2).")
                              .arg(until, rs_.shortDateFormat.toUpper()),
                          SUntil);
        // U and k go together: if either one is given, both must be valid, and if both are empty
        // there is no uncertainty. For example, U "0.5 %" loses its "%" and is parsed as 0.5, then
        // stored as the fraction 0.005. k must be at least 1.
        if (!uText.isEmpty() || !kText.isEmpty()) {
            const bool relative = uText.endsWith(u'%');
            const std::optional<double> u =
                tryStrToFloat(relative ? QStringView(uText).chopped(1).trimmed() : uText, rs_);
            if (!u || !std::isfinite(*u) || *u <= 0)
                return refuse(QStringLiteral("U: „%1“ ist keine positive Zahl.").arg(uText), SU);
            const std::optional<double> k = tryStrToFloat(kText, rs_);
            if (!k || !std::isfinite(*k) || *k < 1)
                return refuse(QStringLiteral("k: „%1“ ist keine Zahl ab 1.").arg(kText), SK);
            s.uncertainty = StandardUncertainty{relative ? *u / 100 : *u, *k, relative};
        }
        // The version read back is the one addRow stored. Accepting the dialog does not change it.
        if (const QTableWidgetItem* id = Standards->item(r, SId))
            s.version = id->data(Qt::UserRole).toInt();
        ids << s.id;
        edited.standards.push_back(s);
    }
    // The register is sorted by ID, by QString's ordering, whatever the table order was. Row
    // numbers in any refusal refer to the unsorted table.
    std::sort(edited.standards.begin(), edited.standards.end(),
              [](const ReferenceStandard& a, const ReferenceStandard& b) { return a.id < b.id; });
    // "(keines)" carries an empty string, which is never in ids, so it yields an empty inUse. Any
    // other choice is kept only if its ID is among the accepted rows.
    edited.inUse =
        ids.contains(InUse->currentData().toString()) ? InUse->currentData().toString() : QString();
    choice_ = std::move(edited);
    QDialog::accept();
}

} // namespace abgleich
