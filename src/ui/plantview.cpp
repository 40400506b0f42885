// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/plantview.h"

#include "ui/listpdf.h"

#include "core/errors.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace abgleich {

namespace {

// Column indices of the device table; PCount is their number and sizes the header table and
// columnCount. The order must match the headerData titles, the text and key switches and the
// sample widths in makeDeviceTable.
enum PlantColumn {
    PDevice,
    PType,
    PBench,
    PLast,
    PUploads,
    PFound,
    PDue,
    PStatus,
    PStandard,
    PBefore,
    PAfter,
    PAdvice,
    PCount
};

// One decimal with a comma as separator, whatever the regional settings: 12.345 gives "12,3 %"; no
// value gives an en dash.
QString percent(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 1).replace(u'.', u',') + QStringLiteral(" %")
                 : QStringLiteral("–");
}

} // namespace

// The devices as the list shows them, filtered and sorted as a list of their places, each
// text made when the view asks for it: a plant of ten thousand devices opens without making
// a hundred thousand items first.
class TPlantView::DeviceModel : public QAbstractTableModel {
public:
    // Reads the view's devices_, statuses_, rs_ and today_ through view_ on every request, so the
    // view must outlive the model; it is parented to the view in makeDeviceTable.
    DeviceModel(const TPlantView& view) : QAbstractTableModel(nullptr), view_(view) {}
    // Indices into the view's devices_ and statuses_, which run in parallel, in display order;
    // deviceInRow and shownTable read them to map a table row to its device.
    std::vector<std::size_t> rows;
    const QDate& today() const { return view_.today_; }

    // Replaces the rows inside a reset and sorts them again by the last chosen column, so a new
    // filter keeps the sort the user picked.
    void show(std::vector<std::size_t> shown) {
        beginResetModel();
        rows = std::move(shown);
        sortRows();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : PCount;
    }
    // The static table is indexed by section; an empty tooltip text turns into an invalid
    // QVariant, so a column such as "Gerät" shows no empty tooltip.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Each column's title and what its tooltip says of it.
        static const std::pair<const char*, const char*> columns[PCount]{
            {"Gerät", ""},
            {"Typ", "Geräteart"},
            {"Prüfstand", ""},
            {"Letzter Abgleich", ""},
            {"Übertr.", "Anzahl der Übertragungen"},
            {"Vorgefunden", "Urteil wie vorgefunden beim letzten Abgleich"},
            {"Fällig am", "Letzte übernommene Übertragung oder Nachmessung plus Intervall"},
            {"Status", ""},
            {"Prüfmittel", "Prüfmittel des letzten Abgleichs (rot: am Tag abgelaufen)"},
            {"Abw. vorher", "Größte Abweichung wie vorgefunden, in Prozent ihrer Toleranz"},
            {"Abw. nachher", "Größte Abweichung wie hinterlassen, in Prozent ihrer Toleranz"},
            {"Empf. Intervall", "Aus der Drift empfohlenes Intervall; in Klammern das geltende"}};
        if (orientation != Qt::Horizontal || section < 0 || section >= PCount)
            return {};
        const QString text = QString::fromUtf8(role == Qt::DisplayRole   ? columns[section].first
                                               : role == Qt::ToolTipRole ? columns[section].second
                                                                         : "");
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Maps the table row through rows to a device index, then answers alignment (numbers on the
    // right), red text, the advice tooltip or the display text.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= rows.size())
            return {};
        const std::size_t at = rows[std::size_t(index.row())];
        const PlantDevice& d = view_.devices_[at];
        const DeviceStatus& s = view_.statuses_[at];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                (index.column() == PUploads || index.column() == PBefore || index.column() == PAfter
                     ? Qt::AlignRight
                     : Qt::AlignLeft) |
                Qt::AlignVCenter);
        // Red in three cases only: the status when its due date lies before today, the as-found
        // verdict when out of tolerance, and the standard when expired.
        if (role == Qt::ForegroundRole)
            return (index.column() == PStatus && s.due.isValid() && s.due < today()) ||
                           (index.column() == PFound && s.outOfTolerance) ||
                           (index.column() == PStandard && s.standardExpired)
                       ? QVariant(QColor(Qt::red))
                       : QVariant();
        if (role == Qt::ToolTipRole && index.column() == PAdvice)
            return adviceText(s, view_.rs_);
        if (role != Qt::DisplayRole)
            return {};
        return text(d, s, index.column());
    }
    // Keeps the column and order so later calls of show() sort the same way before rebuilding the
    // rows.
    void sort(int column, Qt::SortOrder order) override {
        column_ = column;
        order_ = order;
        beginResetModel();
        sortRows();
        endResetModel();
    }

private:
    // One cell's text per column; the default branch serves PAdvice, giving the advised months or,
    // without advice, an en dash with the valid interval in brackets.
    QString text(const PlantDevice& d, const DeviceStatus& s, int column) const {
        const RegionalSettings& rs = view_.rs_;
        switch (column) {
        case PDevice:
            return d.deviceId;
        case PType:
            return d.deviceType;
        case PBench:
            return d.benchName;
        case PLast:
            return rs.formatDateTime(d.last());
        case PUploads:
            return QString::number(d.uploads);
        case PFound:
            return s.asFound.isEmpty() ? QStringLiteral("–") : s.asFound;
        case PDue:
            return s.due.isValid() ? rs.formatDate(s.due.startOfDay()) : QStringLiteral("–");
        case PStatus:
            return dueText(s.due, today(), rs);
        case PStandard:
            return s.standard.isEmpty()
                       ? QStringLiteral("keines")
                       : s.standard +
                             (s.standardExpired ? QStringLiteral(" (abgelaufen)") : QString());
        case PBefore:
            return percent(s.relativeBefore);
        case PAfter:
            return percent(s.relativeAfter);
        default:
            return s.adviceMonths ? monthsText(*s.adviceMonths)
                                  : QStringLiteral("– (%1)").arg(monthsText(s.intervalMonths));
        }
    }
    // What a column sorts by: dates and numbers as such, texts as shown.
    QVariant key(std::size_t at) const {
        const PlantDevice& d = view_.devices_[at];
        const DeviceStatus& s = view_.statuses_[at];
        switch (column_) {
        // Sorts by the raw millisecond time rather than the formatted text, which in day-first
        // form would not sort by date.
        case PLast:
            return d.lastMs;
        case PUploads:
            return d.uploads;
        case PDue:
        case PStatus:
            // A missing due date sorts as the largest day, so undated devices come last in
            // ascending order; due and status columns both sort by date.
            return s.due.isValid() ? s.due.toJulianDay() : std::numeric_limits<qint64>::max();
        case PBefore:
            // A missing deviation counts as -1, below any real percentage including 0.
            return s.relativeBefore.value_or(-1);
        case PAfter:
            return s.relativeAfter.value_or(-1);
        case PAdvice:
            return s.adviceMonths.value_or(s.intervalMonths);
        default:
            return text(d, s, column_);
        }
    }
    // With column_ at -1 no sort has been chosen and the rows keep the filter's device order. Each
    // key is made once per row before sorting rather than inside the comparison. Descending order
    // swaps the operands, and the stable sort keeps equal keys in device order both ways; keys
    // that QVariant cannot order count as not less, so they stay as they were.
    void sortRows() {
        if (column_ < 0)
            return;
        std::vector<std::pair<QVariant, std::size_t>> keyed;
        keyed.reserve(rows.size());
        for (const std::size_t at : rows)
            keyed.emplace_back(key(at), at);
        std::stable_sort(keyed.begin(), keyed.end(), [this](const auto& l, const auto& r) {
            return QVariant::compare(order_ == Qt::AscendingOrder ? l.first : r.first,
                                     order_ == Qt::AscendingOrder ? r.first : l.first) ==
                   QPartialOrdering::Less;
        });
        for (std::size_t k = 0; k < keyed.size(); ++k)
            rows[k] = keyed[k].second;
    }

    const TPlantView& view_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

// Builds the widgets, sizes and wires them, shows the empty list, then runs load and the status
// work on a pool thread; the finished signal hands the result to present on the window's thread.
TPlantView::TPlantView(const QString& where, Load load, Open open, const RegionalSettings& rs,
                       QWidget* parent, const QDate& today)
    : QDialog(parent), open_(std::move(open)), rs_(rs), today_(today) {
    setObjectName(QStringLiteral("FoAnlage"));
    setWindowTitle(QStringLiteral("Anlagenübersicht"));
    Where = new QLabel(QStringLiteral("Quelle: ") + where);
    Where->setObjectName(QStringLiteral("Where"));
    Notice = new QLabel(QStringLiteral("Die Geräte werden gelesen …"));
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setWordWrap(true);
    Notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QLayout* lists = makeLists();
    makeDeviceTable();
    Btn_Export = new QPushButton(QStringLiteral("&Exportieren…"));
    Btn_Export->setObjectName(QStringLiteral("Btn_Export"));
    Btn_Verlauf = new QPushButton(QStringLiteral("Verlauf öffnen"));
    Btn_Verlauf->setObjectName(QStringLiteral("Btn_Verlauf"));
    Btn_Verlauf->setEnabled(false);
    Btn_Schliessen = new QPushButton(QStringLiteral("Schließen"));
    Btn_Schliessen->setObjectName(QStringLiteral("Btn_Schliessen"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Export);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Verlauf);
    buttons->addWidget(Btn_Schliessen);
    // As wide as its columns ask, within the screen.
    int wide = 60;
    // The dialog's width is the sum of the column widths plus 60, capped at 90 % of the screen: on
    // a 1920-pixel screen at most 1728; the height is 640 capped the same way.
    for (int column = 0; column < PCount; ++column)
        wide += Devices->columnWidth(column);
    const QRect screen = this->screen()->availableGeometry();
    resize(std::min(wide, screen.width() * 9 / 10), std::min(640, screen.height() * 9 / 10));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Where);
    layout->addLayout(lists);
    layout->addWidget(Notice);
    layout->addWidget(Devices, 1);
    layout->addLayout(buttons);

    connect(Btn_Schliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Export, &QPushButton::clicked, this, &TPlantView::exportList);
    connect(Btn_Verlauf, &QPushButton::clicked, this,
            [this] { openRow(Devices->currentIndex().row()); });
    connect(Devices, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    connect(Devices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Btn_Verlauf->setEnabled(current.isValid()); });
    connect(Cb_Liste, &QComboBox::currentIndexChanged, this, &TPlantView::applyFilter);
    connect(Ed_Tage, &QSpinBox::valueChanged, this, &TPlantView::applyFilter);
    connect(Ed_Von, &QDateEdit::dateChanged, this, &TPlantView::applyFilter);
    connect(Ed_Bis, &QDateEdit::dateChanged, this, &TPlantView::applyFilter);
    // Connected before the future is set, so the finished signal cannot be missed; takeResult
    // moves the loaded devices out instead of copying them.
    connect(&loading_, &QFutureWatcher<Loaded>::finished, this,
            [this] { present(loading_.future().takeResult()); });
    // Sets the enabled state of the filter fields for the first list before anything is loaded.
    applyFilter();
    loading_.setFuture(QtConcurrent::run([load = std::move(load)] {
        Loaded loaded;
        // Both kinds of failure become the error text that applyFilter shows in place of the
        // counts, with no devices.
        try {
            loaded.devices = load();
            // Each row's verdict, due date and advice worked out here, not on the window's
            // thread.
            loaded.statuses.reserve(loaded.devices.size());
            for (const PlantDevice& d : loaded.devices)
                loaded.statuses.push_back(deviceStatus(d));
        } catch (const AppError& e) {
            loaded.error = e.message();
        } catch (const std::exception& e) {
            loaded.error = QString::fromUtf8(e.what());
        }
        return loaded;
    }));
}

// Builds the filter row: the list choice carries each PlantList as its int data, the days field
// runs 0 to 3650 starting at 30, and the date range starts a year before today and ends today.
QLayout* TPlantView::makeLists() {
    Cb_Liste = new QComboBox;
    Cb_Liste->setObjectName(QStringLiteral("Cb_Liste"));
    for (const PlantList list : kPlantLists)
        Cb_Liste->addItem(plantListName(list), int(list));
    Ed_Tage = new QSpinBox;
    Ed_Tage->setObjectName(QStringLiteral("Ed_Tage"));
    Ed_Tage->setRange(0, 3650);
    Ed_Tage->setValue(30);
    Ed_Tage->setSuffix(QStringLiteral(" Tage"));
    const auto dateEdit = [](const char* name, const QDate& date) {
        auto* edit = new QDateEdit(date);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return edit;
    };
    Ed_Von = dateEdit("Ed_Von", today_.addYears(-1));
    Ed_Bis = dateEdit("Ed_Bis", today_);
    auto* lists = new QHBoxLayout;
    auto* listLabel = new QLabel(QStringLiteral("&Liste:"));
    listLabel->setBuddy(Cb_Liste);
    lists->addWidget(listLabel);
    lists->addWidget(Cb_Liste, 1);
    for (const auto& [label, field] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"&Tage:", Ed_Tage}, {"&von:", Ed_Von}, {"&bis:", Ed_Bis}}) {
        auto* l = new QLabel(QString::fromUtf8(label));
        l->setBuddy(field);
        // The accessible name is the label without mnemonic and colon: "&Tage:" gives "Tage".
        field->setAccessibleName(l->text().remove(u'&').remove(u':'));
        lists->addWidget(l);
        lists->addWidget(field);
    }

    return lists;
}

void TPlantView::makeDeviceTable() {
    // Made without a parent and then parented to the dialog, so the dialog deletes it.
    model_ = new DeviceModel(*this);
    model_->setParent(this);
    Devices = new QTableView;
    Devices->setObjectName(QStringLiteral("Devices"));
    Devices->setModel(model_);
    Devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    Devices->setSelectionMode(QAbstractItemView::SingleSelection);
    Devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Devices->setSortingEnabled(true);
    // Clears the sort indicator, so no column shows as sorted until the user clicks a header.
    Devices->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Devices->verticalHeader()->hide();
    // Rows of one height and columns as wide as their titles ask, not measured row by row.
    Devices->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Devices->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Devices->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics = Devices->horizontalHeader()->fontMetrics();
    // Each column is as wide as the wider of its sample text and its title, plus 24 pixels of
    // padding.
    for (const auto& [column, sample] :
         std::initializer_list<std::pair<int, const char*>>{{PDevice, "00000000"},
                                                            {PType, "ABCDEF12"},
                                                            {PBench, "Prüfstand 00"},
                                                            {PLast, "00.00.0000 00:00:00"},
                                                            {PUploads, "000"},
                                                            {PFound, "bedingt n. i. O."},
                                                            {PDue, "00.00.0000"},
                                                            {PStatus, "überfällig seit 00.00.0000"},
                                                            {PStandard, "PM-000 (abgelaufen)"},
                                                            {PBefore, "000,0 %"},
                                                            {PAfter, "000,0 %"},
                                                            {PAdvice, "– (12 Monate)"}})
        Devices->setColumnWidth(
            column,
            std::max(metrics.horizontalAdvance(QString::fromUtf8(sample)),
                     metrics.horizontalAdvance(
                         model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString())) +
                24);
}

TPlantView::~TPlantView() {
    // A list already taken leaves the future invalid, and Qt would wait on it for ever.
    if (loading_.future().isValid())
        loading_.waitForFinished();
}

// Replaces the shown data and error and rebuilds the rows under the current filter.
void TPlantView::present(Loaded loaded) {
    // Ten thousand devices are moved, not copied.
    devices_ = std::move(loaded.devices);
    statuses_ = std::move(loaded.statuses);
    error_ = loaded.error;
    applyFilter();
}

// Reads the filter from the widgets each time, so the table, the export notes and applyFilter see
// the same choice.
PlantFilter TPlantView::filter() const {
    PlantFilter filter;
    filter.list = PlantList(Cb_Liste->currentData().toInt());
    filter.today = today_;
    filter.days = Ed_Tage->value();
    filter.from = Ed_Von->date();
    filter.to = Ed_Bis->date();
    return filter;
}

// Enables only the fields the chosen list uses, keeps each device that shown() accepts and counts
// the overdue ones among them. The notice shows an error first, then the loading text, then an
// empty plant, then the counts; the bench count is taken over all devices, not only the shown
// ones.
void TPlantView::applyFilter() {
    const PlantFilter filter = this->filter();
    Ed_Tage->setEnabled(filter.list == PlantList::Due);
    Ed_Von->setEnabled(filter.list == PlantList::FoundOut);
    Ed_Bis->setEnabled(filter.list == PlantList::FoundOut);
    std::vector<std::size_t> rows;
    overdue_ = 0;
    for (std::size_t k = 0; k < devices_.size(); ++k)
        if (shown(devices_[k], statuses_[k], filter)) {
            rows.push_back(k);
            overdue_ += statuses_[k].due.isValid() && statuses_[k].due < today_ ? 1 : 0;
        }
    const int count = int(rows.size());
    model_->show(std::move(rows));
    Btn_Export->setEnabled(count > 0);
    if (!error_.isEmpty())
        Notice->setText(error_);
    else if (loading_.isRunning())
        Notice->setText(QStringLiteral("Die Geräte werden gelesen …"));
    else if (devices_.empty())
        Notice->setText(QStringLiteral("Es ist noch kein Abgleich aufgezeichnet."));
    else
        Notice->setText([&] {
            QSet<QString> benches;
            for (const PlantDevice& d : devices_)
                benches.insert(d.benchId);
            return countText(count, overdue_) +
                   QStringLiteral(" (von %1 auf %2 %3). Doppelklick öffnet den Verlauf.")
                       .arg(devices_.size())
                       .arg(benches.size())
                       .arg(benches.size() == 1 ? QStringLiteral("Prüfstand")
                                                : QStringLiteral("Prüfständen"));
        }());
}

// A row outside the table, such as -1 from an invalid current index, gives nullptr; the pointer
// points into devices_ and is valid until the next present.
const PlantDevice* TPlantView::deviceInRow(int row) const {
    if (row < 0 || std::size_t(row) >= model_->rows.size())
        return nullptr;
    return &devices_[model_->rows[std::size_t(row)]];
}

// Does nothing without a device in that row or without an open callback.
void TPlantView::openRow(int row) {
    if (const PlantDevice* device = deviceInRow(row); device && open_)
        open_(*device);
}

// Copies the shown devices in display order, so the export follows the table's filter and sort;
// the notes come from the same filter and counts.
ExportTable TPlantView::shownTable() const {
    std::vector<PlantDevice> shown;
    shown.reserve(model_->rows.size());
    for (const std::size_t at : model_->rows)
        shown.push_back(devices_[at]);
    ExportTable table = plantTable(shown, today_, rs_);
    table.notes = plantNotes(filter(), int(shown.size()), overdue_, rs_);
    return table;
}

// The file name is "anlagenuebersicht-" with today's ISO date, such as
// "anlagenuebersicht-YYYY-MM-DD"; the heading adds "Stand" and the regional date.
void TPlantView::exportList() {
    const ExportTable table = shownTable();
    saveExport(this, table,
               QStringLiteral("anlagenuebersicht-%1").arg(today_.toString(Qt::ISODate)),
               table.title + QStringLiteral(" · Stand ") + rs_.formatDate(today_.startOfDay()));
}

} // namespace abgleich
