// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "ui/plantdialogs.h"
#include "workflow/plantsync.h"

#include "core/errors.h"
#include "core/numbers.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace abgleich {

namespace {

enum PlantColumn { PDevice, PType, PBench, PLast, PUploads, PBefore, PAfter, PCount };

} // namespace

// The devices as the list shows them, each text made when the view asks for it: a plant of
// ten thousand devices opens without making seventy thousand items first.
class TPlantView::DeviceModel : public QAbstractTableModel {
public:
    DeviceModel(const std::vector<PlantDevice>& devices, const RegionalSettings& rs,
                QObject* parent)
        : QAbstractTableModel(parent), devices_(devices), rs_(rs) {}
    // The list the model shows changes within.
    template <typename Change> void change(Change&& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(devices_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : PCount;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QStringList titles{QStringLiteral("Gerät"),
                                        QStringLiteral("Typ"),
                                        QStringLiteral("Prüfstand"),
                                        QStringLiteral("Letzter Abgleich"),
                                        QStringLiteral("Übertragungen"),
                                        QStringLiteral("größte Abw. vorher"),
                                        QStringLiteral("größte Abw. nachher")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return titles.value(section);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= devices_.size())
            return {};
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                (index.column() >= PUploads ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const PlantDevice& d = devices_[std::size_t(index.row())];
        const auto deviation = [this](const std::optional<double>& v) {
            return v ? formatFixed3(*v, rs_) : QStringLiteral("–");
        };
        switch (index.column()) {
        case PDevice:
            return d.deviceId;
        case PType:
            return d.deviceType;
        case PBench:
            return d.benchName;
        case PLast:
            return rs_.formatDateTime(d.last());
        case PUploads:
            return QString::number(d.uploads);
        case PBefore:
            return deviation(d.largestBefore);
        default:
            return deviation(d.largestAfter);
        }
    }

private:
    const std::vector<PlantDevice>& devices_;
    const RegionalSettings& rs_;
};

TPlantView::TPlantView(const QString& where, Load load, Open open, const RegionalSettings& rs,
                       QWidget* parent)
    : QDialog(parent), open_(std::move(open)), rs_(rs) {
    setObjectName(QStringLiteral("FoAnlage"));
    setWindowTitle(QStringLiteral("Anlagenübersicht"));
    resize(1100, 640);
    Where = new QLabel(QStringLiteral("Quelle: ") + where);
    Where->setObjectName(QStringLiteral("Where"));
    Notice = new QLabel(QStringLiteral("Die Geräte werden gelesen …"));
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setWordWrap(true);
    Notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new DeviceModel(devices_, rs_, this);
    Devices = new QTableView;
    Devices->setObjectName(QStringLiteral("Devices"));
    Devices->setModel(model_);
    Devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    Devices->setSelectionMode(QAbstractItemView::SingleSelection);
    Devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Devices->verticalHeader()->hide();
    // Rows of one height and columns as wide as their titles ask, not measured row by row.
    Devices->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Devices->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Devices->horizontalHeader()->setSectionResizeMode(PBench, QHeaderView::Stretch);
    // Each column as wide as its title or a typical entry asks, whichever is wider.
    const QFontMetrics metrics = Devices->horizontalHeader()->fontMetrics();
    for (const auto& [column, sample] :
         std::initializer_list<std::pair<int, const char*>>{{PDevice, "00000000"},
                                                            {PType, "ABCDEF12"},
                                                            {PLast, "00.00.0000 00:00:00"},
                                                            {PUploads, "0"},
                                                            {PBefore, "0,000"},
                                                            {PAfter, "0,000"}})
        Devices->setColumnWidth(
            column,
            std::max(metrics.horizontalAdvance(
                         model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
                     metrics.horizontalAdvance(QString::fromLatin1(sample))) +
                24);
    Btn_Verlauf = new QPushButton(QStringLiteral("Verlauf öffnen"));
    Btn_Verlauf->setObjectName(QStringLiteral("Btn_Verlauf"));
    Btn_Verlauf->setEnabled(false);
    Btn_Schliessen = new QPushButton(QStringLiteral("Schließen"));
    Btn_Schliessen->setObjectName(QStringLiteral("Btn_Schliessen"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Verlauf);
    buttons->addWidget(Btn_Schliessen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Where);
    layout->addWidget(Notice);
    layout->addWidget(Devices, 1);
    layout->addLayout(buttons);

    connect(Btn_Schliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Verlauf, &QPushButton::clicked, this,
            [this] { openRow(Devices->currentIndex().row()); });
    connect(Devices, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    connect(Devices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Btn_Verlauf->setEnabled(current.isValid()); });
    connect(&loading_, &QFutureWatcher<Loaded>::finished, this,
            [this] { present(loading_.future().takeResult()); });
    loading_.setFuture(QtConcurrent::run([load = std::move(load)] {
        Loaded loaded;
        try {
            loaded.devices = load();
        } catch (const AppError& e) {
            loaded.error = e.message();
        } catch (const std::exception& e) {
            loaded.error = QString::fromUtf8(e.what());
        }
        return loaded;
    }));
}

TPlantView::~TPlantView() {
    // A list already taken leaves the future invalid, and Qt would wait on it for ever.
    if (loading_.future().isValid())
        loading_.waitForFinished();
}

void TPlantView::present(Loaded loaded) {
    // Ten thousand devices are moved, not copied.
    model_->change([this, &loaded] { devices_ = std::move(loaded.devices); });
    if (!loaded.error.isEmpty())
        Notice->setText(loaded.error);
    else if (devices_.empty())
        Notice->setText(QStringLiteral("Es ist noch kein Abgleich aufgezeichnet."));
    else
        Notice->setText(QStringLiteral("%1 Gerät(e) auf %2 Prüfstand/Prüfständen. Doppelklick "
                                       "öffnet den Verlauf.")
                            .arg(devices_.size())
                            .arg([this] {
                                QSet<QString> benches;
                                for (const PlantDevice& d : devices_)
                                    benches.insert(d.benchId);
                                return benches.size();
                            }()));
}

void TPlantView::openRow(int row) {
    if (row < 0 || row >= int(devices_.size()) || !open_)
        return;
    open_(devices_[std::size_t(row)]);
}

TServerDialog::TServerDialog(const PlantSettings& current, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FoZentraleDatenbank"));
    setWindowTitle(QStringLiteral("Zentrale Datenbank"));
    const auto edit = [](const char* name, const QString& text) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(255);
        return e;
    };
    Ed_Host = edit("Ed_Host", current.server.host);
    Ed_Host->setPlaceholderText(QStringLiteral("leer: keine zentrale Datenbank"));
    Ed_Port = new QSpinBox;
    Ed_Port->setObjectName(QStringLiteral("Ed_Port"));
    Ed_Port->setRange(1, 65535);
    Ed_Port->setValue(current.server.port);
    Ed_Datenbank = edit("Ed_Datenbank", current.server.database);
    Ed_Benutzer = edit("Ed_Benutzer", current.server.user);
    Ed_Pruefstand = edit("Ed_Pruefstand", current.benchName);
    Ed_Pruefstand->setPlaceholderText(QStringLiteral("leer: Name des Rechners"));
    Ed_Kuerzel = edit("Ed_Kuerzel", current.benchCode);
    Ed_Kuerzel->setMaxLength(8);
    Ed_Kuerzel->setPlaceholderText(QStringLiteral("leer: aus der Kennung des Prüfstands"));
    Ed_Kuerzel->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z]{0,8}")), Ed_Kuerzel));
    Ed_Kuerzel->setToolTip(QStringLiteral(
        "1 bis 8 Buchstaben oder Ziffern; steht in jeder Protokollnummer (A-KÜRZEL-00012), "
        "damit zwei Prüfstände nie dieselbe Nummer vergeben."));
    Ed_Verbindungsaufbau = new QSpinBox;
    Ed_Verbindungsaufbau->setObjectName(QStringLiteral("Ed_Verbindungsaufbau"));
    Ed_Verbindungsaufbau->setRange(1, kMaxConnectSeconds);
    Ed_Verbindungsaufbau->setSuffix(QStringLiteral(" s"));
    Ed_Verbindungsaufbau->setValue(current.server.connectSeconds);
    Ed_Verbindungsaufbau->setToolTip(QStringLiteral(
        "So lange wird auf den Verbindungsaufbau gewartet (TCP, TLS und Anmeldung); über eine "
        "langsame Leitung mehr."));
    Cb_TLS = new QComboBox;
    Cb_TLS->setObjectName(QStringLiteral("Cb_TLS"));
    Cb_TLS->addItem(QStringLiteral("TLS, wenn der Server es anbietet (prefer)"),
                    tlsModeText(TlsMode::Prefer));
    Cb_TLS->addItem(QStringLiteral("nur mit TLS (require)"), tlsModeText(TlsMode::Require));
    Cb_TLS->addItem(QStringLiteral("nur mit TLS und geprüftem Zertifikat (verify-full)"),
                    tlsModeText(TlsMode::VerifyFull));
    Cb_TLS->setCurrentIndex(Cb_TLS->findData(tlsModeText(current.server.tls)));
    Ed_Stammzertifikat = edit("Ed_Stammzertifikat", current.server.rootCertificate);
    Ed_Stammzertifikat->setPlaceholderText(
        QStringLiteral("Datei des Stammzertifikats (für verify-full)"));
    const auto showRoot = [this] {
        Ed_Stammzertifikat->setEnabled(Cb_TLS->currentData().toString() ==
                                       tlsModeText(TlsMode::VerifyFull));
    };
    showRoot();
    connect(Cb_TLS, &QComboBox::currentIndexChanged, this, showRoot);
    Cb_NeueKennung = new QCheckBox(QStringLiteral("Neue Prüfstandskennung vergeben"));
    Cb_NeueKennung->setObjectName(QStringLiteral("Cb_NeueKennung"));
    Cb_NeueKennung->setToolTip(QStringLiteral(
        "Wenn die zentrale Datenbank meldet, dass die Kennung dieses Prüfstands schon von einem "
        "anderen belegt ist (kopierter config-Ordner): Die noch nicht übertragenen Einträge "
        "bekommen die neue Kennung, keiner geht verloren."));
    auto* hint = new QLabel(QStringLiteral(
        "Das Passwort steht nicht in den Einstellungen: die PostgreSQL-Client-Bibliothek liest "
        "es aus ihrer Passwortdatei (~/.pgpass, eine Zeile "
        "Host:Port:Datenbank:Benutzer:Passwort, nur für den Benutzer lesbar)."));
    hint->setWordWrap(true);
    Btn_OK = new QPushButton(QStringLiteral("OK"));
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setDefault(true);
    Btn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    Btn_Abbrechen->setObjectName(QStringLiteral("Btn_Abbrechen"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Server:"), Ed_Host);
    form->addRow(QStringLiteral("Port:"), Ed_Port);
    form->addRow(QStringLiteral("Datenbank:"), Ed_Datenbank);
    form->addRow(QStringLiteral("Benutzer:"), Ed_Benutzer);
    form->addRow(QStringLiteral("Name dieses Prüfstands:"), Ed_Pruefstand);
    form->addRow(QStringLiteral("Kürzel in den Protokollnummern:"), Ed_Kuerzel);
    form->addRow(QStringLiteral("Verbindungsaufbau höchstens:"), Ed_Verbindungsaufbau);
    form->addRow(QStringLiteral("Verschlüsselung:"), Cb_TLS);
    form->addRow(QStringLiteral("Stammzertifikat:"), Ed_Stammzertifikat);
    form->addRow(QString(), Cb_NeueKennung);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Abbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    setMinimumWidth(460);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

PlantSettings TServerDialog::settings() const {
    PlantSettings settings;
    settings.server = {Ed_Host->text().trimmed(),
                       Ed_Port->value(),
                       Ed_Datenbank->text().trimmed(),
                       Ed_Benutzer->text().trimmed(),
                       Ed_Verbindungsaufbau->value(),
                       tlsModeFrom(Cb_TLS->currentData().toString()).value_or(TlsMode::Prefer),
                       Ed_Stammzertifikat->text().trimmed()};
    settings.benchName = Ed_Pruefstand->text().trimmed();
    settings.benchCode = Ed_Kuerzel->text().trimmed().toUpper();
    settings.renewIdentity = Cb_NeueKennung->isChecked();
    return settings;
}

} // namespace abgleich
