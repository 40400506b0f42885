// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/historydialog.h"

#include "calc/recalculation.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/devicestatus.h"
#include "state/loadedrecord.h"
#include "ui/gridstyle.h"
#include "ui/listpdf.h"
#include "ui/uploadlistmodel.h"

#include <QBrush>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent>

#include <cmath>

namespace abgleich {

namespace {

// Shown in a cell that has no value: the number of a point not in the table, the gain of an offset
// point, or a coefficient the controller is not known to hold.
const QString kDash = QStringLiteral("–");

// Column order of the Coefficients table; it must match the header captions set in
// makeCoefficients, and CCount sizes both the table and its widths array.
enum CoefficientColumn { CMs, CName, CUnit, CAUpload, CBUpload, CANow, CBNow, CCount };

// True only when a current value exists and, turned into thousandths by abgleich::thousandths,
// differs from the thousandths the upload stored. An absent current value never counts as a
// difference, so it is never marked. The comparison is between integers, so two values that map to
// the same thousandths count as equal.
bool differs(const std::optional<double>& now, qint64 thousandths) {
    return now && abgleich::thousandths(*now) != thousandths;
}

// A read-only cell: enabled and selectable, but without Qt::ItemIsEditable. Numbers are
// right-aligned and text left-aligned, as in the measuring-point table; the table takes the item
// over through setItem.
QTableWidgetItem* item(const QString& text, bool number) {
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return cell;
}

// Marks one side of a differing coefficient in the new-values colour and bold; showCoefficients
// always marks the upload's cell and the controller's cell together.
void mark(QTableWidgetItem* cell) {
    cell->setBackground(gridstyle::kNewValues);
    QFont font = cell->font();
    font.setBold(true);
    cell->setFont(font);
}

} // namespace

// The uploads, newest first.
void THistoryDialog::makeUploadList() {
    // Parented to the dialog, which deletes it; history_ is already set here because members are
    // initialised before the constructor body runs.
    model_ = new UploadListModel(history_, table_.regional(), this);
    // Created without a parent; it becomes the dialog's child once layOutParts adds it to the
    // vertical splitter.
    Uploads = new QTableView;
    Uploads->setObjectName(QStringLiteral("Uploads"));
    Uploads->setModel(model_);
    Uploads->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, so that currentRowChanged always names exactly one upload to show.
    Uploads->setSelectionMode(QAbstractItemView::SingleSelection);
    Uploads->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Uploads->setWordWrap(false);
    Uploads->verticalHeader()->hide();
    Uploads->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height of the font's height plus 6 pixels, so rows are not measured one by one.
    Uploads->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Uploads->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // The second column takes whatever width the three fixed columns leave.
    Uploads->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Uploads->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    // Fixed widths: sizing a column to its contents would measure every row of a long list.
    Uploads->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    Uploads->setColumnWidth(0, 160);
    Uploads->setColumnWidth(2, 100);
    // The state's column holds the common states whole; a longer one shows whole as a tip.
    Uploads->setColumnWidth(
        3, std::max(fontMetrics().horizontalAdvance(QStringLiteral("bestätigt (nachträglich "
                                                                   "gelesen)")),
                    fontMetrics().horizontalAdvance(QStringLiteral("aus Protokolldatei "
                                                                   "übernommen"))) +
               16);
}

// The chosen upload's coefficients beside what the controller holds; returns its caption.
QLabel* THistoryDialog::makeCoefficients() {
    // Starts with no rows; showCoefficients sets the row count again for each chosen upload.
    Coefficients = new QTableWidget(0, CCount);
    Coefficients->setObjectName(QStringLiteral("Coefficients"));
    Coefficients->setHorizontalHeaderLabels(
        {QStringLiteral("MS"), QStringLiteral("Messstelle"), QStringLiteral("Einheit"),
         QStringLiteral("a (Übertragung)"), QStringLiteral("b (Übertragung)"),
         QStringLiteral("a (SPS)"), QStringLiteral("b (SPS)")});
    Coefficients->setSelectionBehavior(QAbstractItemView::SelectRows);
    Coefficients->setSelectionMode(QAbstractItemView::SingleSelection);
    Coefficients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Coefficients->verticalHeader()->hide();
    Coefficients->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Coefficients->horizontalHeader()->setSectionResizeMode(CName, QHeaderView::Stretch);
    // At least as wide as their captions: "a (Übertragung)" must not read "a (Übertrag…".
    const int widths[CCount] = {36, 0, 56, 104, 104, 72, 72};
    // Each fixed column gets the larger of its designed width and the header's size hint, so a
    // caption wider than the designed width still shows in full.
    for (int c = 0; c < CCount; ++c)
        if (widths[c] > 0)
            Coefficients->setColumnWidth(
                c, std::max(widths[c], Coefficients->horizontalHeader()->sectionSizeHint(c)));
    // Returned to the constructor, which hands it to layOutParts to stand above the table.
    auto* coefficientsCaption = new QLabel(QStringLiteral(
        "Koeffizienten der gewählten Übertragung und der SPS jetzt "
        "(wie zuletzt gelesen, übertragen oder importiert); Unterschiede sind markiert."));
    coefficientsCaption->setWordWrap(true);
    return coefficientsCaption;
}

// The check, take-over and close buttons; returns the hint that goes between them.
QLabel* THistoryDialog::makeButtons() {
    Btn_Pruefen = new QPushButton(QStringLiteral("Verlauf prüfen"));
    Btn_Pruefen->setObjectName(QStringLiteral("Btn_Pruefen"));
    // Auto-default is switched off on every button here except Btn_Schliessen.
    Btn_Pruefen->setAutoDefault(false);
    Btn_Pruefen->setToolTip(QStringLiteral(
        "Prüft die Einträge gegen ihre Hashes und ihre Verkettung, die Abgleichprotokolle gegen "
        "ihren SHA-256 und, wenn eingerichtet, gegen die zentrale Datenbank."));
    Btn_Export = new QPushButton(QStringLiteral("E&xportieren…"));
    Btn_Export->setObjectName(QStringLiteral("Btn_Export"));
    Btn_Export->setAutoDefault(false);
    Btn_Export->setToolTip(QStringLiteral("Speichert die Übertragungen mit Befund, Intervall und "
                                          "Empfehlung als CSV-Datei oder PDF-Liste."));
    // With no uploads there is nothing to export.
    Btn_Export->setEnabled(!history_.uploads.empty());
    CheckResult = new QLabel;
    CheckResult->setObjectName(QStringLiteral("CheckResult"));
    CheckResult->setWordWrap(true);
    CheckResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until check() first writes into it.
    CheckResult->setVisible(false);
    Btn_Uebernehmen = new QPushButton(QStringLiteral("Übernehmen"));
    Btn_Uebernehmen->setObjectName(QStringLiteral("Btn_Uebernehmen"));
    Btn_Uebernehmen->setAutoDefault(false);
    Btn_Schliessen = new QPushButton(QStringLiteral("Schließen"));
    Btn_Schliessen->setObjectName(QStringLiteral("Btn_Schliessen"));
    auto* hint = new QLabel(QStringLiteral(
        "Übernehmen schreibt a und b der gewählten Übertragung in die Spalten a (NEU) und b (NEU) "
        "der gleichnamigen Messstellen. An die SPS gesendet wird erst mit F2."));
    hint->setWordWrap(true);
    return hint;
}

// Needs every part already made: Notice and Empfehlung by the constructor, the two tables and
// buttons by the make functions, and DriftPoint, DriftKind, DriftChart and DriftNote by
// makeDriftChart.
void THistoryDialog::layOutParts(QLabel* coefficientsCaption, QLabel* hint) {
    // Layout: the uploads on top; below them the comparison beside the drift chart.
    auto* lower = new QSplitter(Qt::Horizontal);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(coefficientsCaption);
    leftLayout->addWidget(Coefficients, 1);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* pointRow = new QHBoxLayout;
    pointRow->addWidget(new QLabel(QStringLiteral("Verlauf der Messstelle")));
    pointRow->addWidget(DriftPoint, 1);
    pointRow->addWidget(DriftKind);
    rightLayout->addLayout(pointRow);
    rightLayout->addWidget(DriftChart, 1);
    rightLayout->addWidget(DriftNote);
    lower->addWidget(left);
    lower->addWidget(right);
    lower->setStretchFactor(0, 1);
    lower->setStretchFactor(1, 1);
    // Initial widths of the comparison and the chart; the equal stretch factors split any later
    // change in size evenly between them.
    lower->setSizes({700, 540});
    auto* upper = new QSplitter(Qt::Vertical);
    upper->addWidget(Uploads);
    upper->addWidget(lower);
    // The uploads list and the lower part share extra height 2 to 5.
    upper->setStretchFactor(0, 2);
    upper->setStretchFactor(1, 5);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Pruefen);
    buttons->addWidget(Btn_Export);
    buttons->addWidget(hint, 1);
    buttons->addWidget(Btn_Uebernehmen);
    buttons->addWidget(Btn_Schliessen);
    // Setting the layout on the dialog makes every widget placed in it, directly or through the
    // splitters, a child of the dialog.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Notice);
    layout->addWidget(Empfehlung);
    layout->addWidget(upper, 1);
    layout->addWidget(CheckResult);
    layout->addLayout(buttons);
}

THistoryDialog::THistoryDialog(DeviceHistory history, HistoryReader& reader, HistoryCheck check,
                               WorkingState& state, QWidget* parent)
    : QDialog(parent), history_(std::move(history)), reader_(reader), check_(std::move(check)),
      state_(state), table_(state.table) {
    setObjectName(QStringLiteral("FoVerlauf"));
    // The bench name is appended only when the history has one.
    setWindowTitle(QStringLiteral("Verlauf – Gerät ") + history_.deviceId +
                   (history_.benchName.isEmpty()
                        ? QString()
                        : QStringLiteral(" – Prüfstand ") + history_.benchName));
    resize(1280, 800);

    Notice = new QLabel(history_.notice);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setWordWrap(true);
    Notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Notice->setStyleSheet(QStringLiteral("QLabel { background: rgb(255,244,192); border: 1px solid "
                                         "rgb(200,170,80); padding: 6px; }"));
    // The notice box takes room only when the history carries a notice.
    Notice->setVisible(!history_.notice.isEmpty());
    // What the newest upload's row keeps of its interval and drift advice; rows from before
    // it was kept have none.
    const QString newestBasis =
        history_.uploads.empty() ? QString() : history_.uploads.back().basis;
    // A device record that holds only the newest basis, so the advice text is derived from that
    // basis alone.
    PlantDevice newest;
    newest.basis = newestBasis;
    Empfehlung = new QLabel(adviceText(deviceStatus(newest), state_.regional));
    Empfehlung->setObjectName(QStringLiteral("Empfehlung"));
    Empfehlung->setWordWrap(true);
    Empfehlung->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Empfehlung->setVisible(!newestBasis.isEmpty());

    // Order matters: layOutParts places what the make functions created, and the connections below
    // need Uploads' selection model, which exists only once setModel has run.
    makeUploadList();
    QLabel* coefficientsCaption = makeCoefficients();
    makeDriftChart();
    QLabel* hint = makeButtons();
    layOutParts(coefficientsCaption, hint);

    // The list is ordered newest first, so a view row is mapped back to an upload index through
    // uploadAt, not used directly.
    connect(Uploads->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    chooseUpload(model_->uploadAt(current.row()));
            });
    // The row comes from the first argument; when the table is emptied, item() returns null and no
    // drift point is chosen.
    connect(Coefficients, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (const QTableWidgetItem* name = Coefficients->item(row, CName))
            chooseDriftPoint(name->text());
    });
    connect(DriftPoint, &QComboBox::currentIndexChanged, this, [this] { showDrift(); });
    connect(DriftKind, &QComboBox::currentIndexChanged, this, [this] { showDrift(); });
    connect(Btn_Uebernehmen, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Pruefen, &QPushButton::clicked, this, &THistoryDialog::check);
    connect(Btn_Export, &QPushButton::clicked, this, [this] {
        const RegionalSettings& rs = state_.regional;
        const ExportTable table = historyTable(history_, rs);
        saveExport(this, table, QStringLiteral("verlauf-") + history_.deviceId,
                   table.title + QStringLiteral(" · Stand ") +
                       rs.formatDate(QDate::currentDate().startOfDay()));
    });
    // Runs on the dialog's thread when the background check ends: it shows the check's text and
    // lets the button start another check.
    connect(&checking_, &QFutureWatcher<QString>::finished, this, [this] {
        CheckResult->setText(checking_.result());
        Btn_Pruefen->setEnabled(true);
    });
    connect(Btn_Schliessen, &QPushButton::clicked, this, &QDialog::reject);

    // Stays off until chooseUpload enables it, so accept can only take over a chosen upload.
    Btn_Uebernehmen->setEnabled(false);
    // The last entry of uploads is the newest; with none, the drift view is still drawn once with
    // nothing chosen.
    if (!history_.uploads.empty())
        chooseUpload(history_.uploads.size() - 1);
    else
        showDrift();
}

THistoryDialog::~THistoryDialog() {
    // A check still running reads files and databases of its own; it is waited for.
    checking_.waitForFinished();
}

void THistoryDialog::check() {
    // A second click while a check runs, or a dialog with no check function, does nothing.
    if (checking_.isRunning() || !check_)
        return;
    Btn_Pruefen->setEnabled(false);
    CheckResult->setText(QStringLiteral("Der Verlauf wird geprüft …"));
    CheckResult->setVisible(true);
    // check_ runs on the global thread pool; its result reaches CheckResult through the finished
    // handler connected in the constructor.
    checking_.setFuture(QtConcurrent::run(check_));
}

const UploadSummary* THistoryDialog::chosenUpload() const {
    // Null until an upload is chosen.
    return chosen_ ? &history_.uploads[*chosen_] : nullptr;
}

void THistoryDialog::chooseUpload(std::size_t index) {
    // Choosing the same upload again returns at once. This also ends the loop where
    // setCurrentIndex below emits currentRowChanged and calls back here with the same index.
    if (index >= history_.uploads.size() || chosen_ == index)
        return;
    chosen_ = index;
    // rowOf gives the view row of an upload index, the inverse of uploadAt.
    const QModelIndex row = model_->index(model_->rowOf(index), 0);
    if (Uploads->currentIndex().row() != row.row())
        Uploads->setCurrentIndex(row);
    Btn_Uebernehmen->setEnabled(true);
    // The upload's full record is read again on every change of choice and kept in chosenRecord_
    // for showCoefficients and the drift view.
    chosenRecord_ = reader_.record(history_.uploads[index].id);
    showCoefficients();
    // The drift follows the chosen upload when the point shown is not in it.
    bool inUpload = false;
    // Checks whether the point the drift chart shows is among the chosen upload's points.
    for (const LoggedPoint& point : chosenRecord_.points)
        inUpload = inUpload || point.name == driftPoint();
    // If it is not, the chart moves to the upload's first point. If it is, or the upload has no
    // points, only the drift is redrawn.
    if (!inUpload && !chosenRecord_.points.empty())
        chooseDriftPoint(chosenRecord_.points.front().name);
    else
        showDrift();
}

void THistoryDialog::showCoefficients() {
    // Clearing all rows also drops the spans left from the previous upload.
    Coefficients->setRowCount(0);
    if (!chosen_)
        return;
    const RegionalSettings& rs = table_.regional();
    // rows[k] is the table row of the record's k-th point, or 0 when no point of the table matches
    // it.
    const std::vector<int> rows = matchingRows(table_, chosenRecord_);
    Coefficients->setRowCount(int(chosenRecord_.points.size()));
    for (std::size_t k = 0; k < chosenRecord_.points.size(); ++k) {
        const LoggedPoint& point = chosenRecord_.points[k];
        // For an offset point, b shows a dash and is never compared.
        const bool offset = isOffsetPoint(point.name);
        const int row = rows[k];
        const int r = int(k);
        Coefficients->setItem(r, CMs, item(row > 0 ? QString::number(row) : kDash, true));
        Coefficients->setItem(r, CName, item(point.name, false));
        Coefficients->setItem(r, CUnit, item(point.unit, false));
        auto* aUpload = item(formatFixed3(point.a(), rs), true);
        // An offset point has no gain.
        auto* bUpload = item(offset ? kDash : formatFixed3(point.b(), rs), true);
        Coefficients->setItem(r, CAUpload, aUpload);
        Coefficients->setItem(r, CBUpload, bUpload);
        // A point missing from the table gets one grey note spanning both controller columns
        // instead of values.
        if (row == 0) {
            auto* missing = item(QStringLiteral("nicht in der Tabelle"), false);
            missing->setForeground(Qt::darkGray);
            Coefficients->setItem(r, CANow, missing);
            Coefficients->setSpan(r, CANow, 1, 2);
            continue;
        }
        // Either held coefficient may be absent; an absent one shows a dash and, through differs,
        // is never marked.
        const HeldCoefficients held = heldCoefficients(table_, state_.coef, row);
        const std::optional<double> aNow = held.a;
        const std::optional<double> bNow = held.b;
        auto* aCurrent = item(aNow ? formatFixed3(*aNow, rs) : kDash, true);
        auto* bCurrent = item(bNow ? formatFixed3(*bNow, rs) : kDash, true);
        Coefficients->setItem(r, CANow, aCurrent);
        Coefficients->setItem(r, CBNow, bCurrent);
        if (differs(aNow, point.a1000)) {
            mark(aUpload);
            mark(aCurrent);
        }
        if (!offset && differs(bNow, point.b1000)) {
            mark(bUpload);
            mark(bCurrent);
        }
    }
}

} // namespace abgleich
