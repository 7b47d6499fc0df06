// The meter book, the history, the store choice and the storing of a finished
// read, each over a real SQLite file in a temporary folder. With QL_SHOT_DIR
// set, each window is also saved there as a picture of what the operator sees.
#include "app_test_support.h"

#include "app/chart_window.h"
#include "app/history_model.h"
#include "app/history_window.h"
#include "app/meter_book_model.h"
#include "app/meter_book_window.h"
#include "app/read_storing.h"
#include "app/store_settings_dialog.h"
#include "catalogue/catalogue.h"
#include "support/built_in_registry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <memory>

class StoreWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void meterBookShowsAStoredMeterAndKeepsItsNewName();
    void retiringKeepsTheHistoryDeletingItNeedsAYes();
    void historyShowsTheRangeAndMarksAHole();
    void storeChoiceRoundTripsThroughTheSettingsFile();
    void readStoringCountsNewAndKnown();

private:
    QString storeFile() const { return m_folder->filePath(QStringLiteral("readings.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

// Kind 63: the hourly records of device type 6 ("前1小时累积记录360组").
constexpr int kHourlyKind = 63;

// Hourly records from `first`, `count` of them, leaving out the hours in [holeFrom, holeTo).
RecordTable hourlyRecords(const QDateTime& first, int count, int holeFrom = -1, int holeTo = -1)
{
    RecordTable table;
    setupKindColumns(builtIn(), kHourlyKind, table);
    int number = 0;
    for (int hour = 0; hour < count; ++hour) {
        if (hour >= holeFrom && hour < holeTo)
            continue;
        const double volume = 1250.0 + hour * 36.5;
        table.appendRow(
            {std::to_string(++number),
             first.addSecs(hour * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(),
             QString::number(volume, 'f', 2).toStdString(),
             QString::number(volume * 0.92, 'f', 2).toStdString(), "0.9981", "1.0012", "1.0034"});
    }
    return table;
}

FinishedRead readOf(const QString& port, int address, const RecordTable& table)
{
    FinishedRead read;
    read.port = port;
    read.address = address;
    read.deviceType = 6;
    read.kindCode = kHourlyKind;
    read.table = &table;
    read.blocksAsked = read.blocksRead = (table.rowCount() + 4) / 5;
    read.outcome = QStringLiteral("completed");
    read.clockOffsetS = 12.0;
    return read;
}

void keepShot(QWidget& window, const char* name)
{
    const QString folder = qEnvironmentVariable("QL_SHOT_DIR");
    if (folder.isEmpty())
        return;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    QVERIFY(window.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

std::unique_ptr<RecordStore> openStore(const QString& file)
{
    auto store = std::make_unique<RecordStore>(StoreLocation::sqliteFile(file));
    if (!store->open())
        qWarning("%s", qPrintable(store->error()));
    return store;
}

QString cell(QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

} // namespace

void StoreWindowsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void StoreWindowsTest::meterBookShowsAStoredMeterAndKeepsItsNewName()
{
    std::unique_ptr<RecordStore> store = openStore(storeFile());
    QVERIFY(store->isOpen());
    const RecordTable records = hourlyRecords(QDateTime(QDate(2026, 11, 20), QTime(0, 0)), 48);
    QVERIFY(storeFinishedRead(*store, readOf(QStringLiteral("/dev/ttyUSB0"), 23, records)).stored);
    ScriptedPrompter prompts;
    MeterBookWindow book(builtIn(), *store, prompts);
    // The search's "加入抄表簿" on a meter not read yet.
    QVERIFY(book.addMeter(QStringLiteral("COM3"), 7, 5) != 0);

    auto* table = book.findChild<QTableView*>(QStringLiteral("meterTable"));
    QVERIFY(table);
    MeterBookModel& model = book.model();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cell(model, 0, MeterBookModel::Name), QStringLiteral("/dev/ttyUSB0 #23"));
    QCOMPARE(cell(model, 0, MeterBookModel::Type), QStringLiteral("Corvex智能体积修正仪(modbus V2.0)"));
    QCOMPARE(cell(model, 0, MeterBookModel::LastOutcome), QStringLiteral("完成"));
    QCOMPARE(cell(model, 0, MeterBookModel::Records), QStringLiteral("63 前1小时累积记录360组：48条"));
    QCOMPARE(cell(model, 1, MeterBookModel::Name), QStringLiteral("COM3 #7"));
    QCOMPARE(cell(model, 1, MeterBookModel::Records), QString());

    // Typed into the cell as an operator does: the store has it at once.
    book.show();
    QVERIFY(QTest::qWaitForWindowExposed(&book));
    table->setCurrentIndex(model.index(0, MeterBookModel::Name));
    table->edit(model.index(0, MeterBookModel::Name));
    auto* editor = table->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Key events carry Latin-1 only; Chinese arrives through the input method.
    editor->selectAll();
    editor->insert(QStringLiteral("城东门站 1#"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits once events are processed.
    QTRY_COMPARE(cell(model, 0, MeterBookModel::Name), QStringLiteral("城东门站 1#"));
    model.setData(model.index(0, MeterBookModel::Site), QStringLiteral("城东门站调压计量撬"));
    // The book's own values stay the store's.
    QVERIFY(!model.setData(model.index(0, MeterBookModel::Port), QStringLiteral("COM9")));
    QVERIFY(!model.setData(model.index(0, MeterBookModel::Name), QStringLiteral("  ")));

    std::unique_ptr<RecordStore> again = openStore(storeFile());
    const std::optional<std::vector<MeterEntry>> meters = again->meters();
    QVERIFY(meters && meters->size() == 2);
    QCOMPARE(meters->front().name, QStringLiteral("城东门站 1#"));
    QCOMPARE(meters->front().site, QStringLiteral("城东门站调压计量撬"));
    QCOMPARE(meters->front().port, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(prompts.shown.isEmpty());
    keepShot(book, "meter_book");
}

void StoreWindowsTest::retiringKeepsTheHistoryDeletingItNeedsAYes()
{
    std::unique_ptr<RecordStore> store = openStore(storeFile());
    const RecordTable records = hourlyRecords(QDateTime(QDate(2026, 11, 20), QTime(0, 0)), 10);
    QVERIFY(storeFinishedRead(*store, readOf(QStringLiteral("COM1"), 1, records)).stored);
    QVERIFY(storeFinishedRead(*store, readOf(QStringLiteral("COM1"), 2, records)).stored);
    const std::optional<std::vector<MeterEntry>> meters = store->meters();
    QVERIFY(meters && meters->size() == 2);
    const qint64 retired = meters->at(0).id, deleted = meters->at(1).id;
    ScriptedPrompter prompts;
    MeterBookWindow book(builtIn(), *store, prompts);
    auto* table = book.findChild<QTableView*>(QStringLiteral("meterTable"));
    auto* retire = book.findChild<QPushButton*>(QStringLiteral("retireButton"));
    auto* remove = book.findChild<QPushButton*>(QStringLiteral("deleteButton"));
    QVERIFY(table && retire && remove);

    table->selectRow(book.model().rowOfMeter(retired));
    prompts.answers = {true};
    retire->click();
    QCOMPARE(book.model().rowOfMeter(retired), -1);
    QCOMPARE(store->history(retired, kHourlyKind)->size(), size_t(10));

    // No keeps the meter and its records; only Yes deletes both.
    table->selectRow(book.model().rowOfMeter(deleted));
    prompts.answers = {false};
    remove->click();
    QCOMPARE(book.model().rowOfMeter(deleted), 0);
    QCOMPARE(store->history(deleted, kHourlyKind)->size(), size_t(10));
    prompts.answers = {true};
    remove->click();
    QCOMPARE(book.model().rowCount(), 0);
    QCOMPARE(store->history(deleted, kHourlyKind)->size(), size_t(0));
    QCOMPARE(store->meters(true)->size(), size_t(1));
    QCOMPARE(prompts.shown.size(), 3);
    QVERIFY(prompts.shown[0].text.startsWith(QStringLiteral("停用“COM1 #1”？")));
    QVERIFY(prompts.shown[2].text.startsWith(QStringLiteral("删除“COM1 #2”及其全部历史记录？")));
}

void StoreWindowsTest::historyShowsTheRangeAndMarksAHole()
{
    std::unique_ptr<RecordStore> store = openStore(storeFile());
    // Three days of hours from 18 Nov, hours 30 to 35 missing (19 Nov 06:00 to 11:00).
    const RecordTable records = hourlyRecords(QDateTime(QDate(2026, 11, 18), QTime(0, 0)), 72, 30, 36);
    QVERIFY(storeFinishedRead(*store, readOf(QStringLiteral("/dev/ttyUSB0"), 23, records)).stored);
    const RecordTable firstHours = hourlyRecords(QDateTime(QDate(2026, 11, 18), QTime(0, 0)), 3);
    FinishedRead lost = readOf(QStringLiteral("/dev/ttyUSB0"), 23, firstHours);
    lost.outcome = QStringLiteral("port lost");
    lost.clockOffsetS = -4.0;
    QVERIFY(storeFinishedRead(*store, lost).stored);
    const qint64 meter = store->meters()->front().id;

    ScriptedPrompter prompts;
    HistoryWindow history(builtIn(), *store, prompts, m_folder->path());
    history.showMeter(meter);
    auto* kinds = history.findChild<QComboBox*>(QStringLiteral("kindCombo"));
    auto* from = history.findChild<QDateEdit*>(QStringLiteral("fromDate"));
    auto* to = history.findChild<QDateEdit*>(QStringLiteral("toDate"));
    auto* query = history.findChild<QPushButton*>(QStringLiteral("queryButton"));
    auto* downloads = history.findChild<QTableView*>(QStringLiteral("downloadTable"));
    QVERIFY(kinds && from && to && query && downloads);
    QCOMPARE(kinds->currentData().toInt(), kHourlyKind);
    from->setDate(QDate(2026, 11, 19));
    to->setDate(QDate(2026, 11, 19));
    query->click();

    // 19 Nov: 24 hours less the 6 missing, oldest first.
    HistoryModel& model = history.model();
    QCOMPARE(model.rowCount(), 18);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("记录时间"));
    QCOMPARE(cell(model, 0, 2), QStringLiteral("2026-11-19 00:00:00"));
    QCOMPARE(cell(model, 0, 3), QStringLiteral("2126.00")); // as the meter gave it
    QCOMPARE(cell(model, 6, 2), QStringLiteral("2026-11-19 12:00:00"));
    QCOMPARE(cell(model, 6, 0), QStringLiteral("间隔7小时无记录"));
    QVERIFY(model.data(model.index(6, 3), Qt::BackgroundRole).isValid());
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(cell(model, row, 0).isEmpty(), row != 6);
    QCOMPARE(history.findChild<QLabel*>(QStringLiteral("summaryLabel"))->text(),
             QStringLiteral("共18条记录，1处缺失记录（已标出）"));

    // Newest download first, with its outcome and the meter's clock offset.
    QAbstractItemModel& listed = *downloads->model();
    QCOMPARE(listed.rowCount(), 2);
    QCOMPARE(cell(listed, 0, 6), QStringLiteral("端口断开"));
    QCOMPARE(cell(listed, 0, 7), QStringLiteral("-4 秒"));
    QCOMPARE(cell(listed, 1, 4), QStringLiteral("66"));
    QCOMPARE(cell(listed, 1, 6), QStringLiteral("完成"));
    QCOMPARE(cell(listed, 1, 7), QStringLiteral("+12 秒"));

    // The chart draws the same 18 records.
    history.findChild<QPushButton*>(QStringLiteral("chartButton"))->click();
    QVERIFY(history.chartWindow());
    history.chartWindow()->refresh();
    QCOMPARE(history.chartWindow()->chartData().series.at(0).points.size(), size_t(18));
    // The export holds the same 18 records under their captions.
    const QString csv = m_folder->filePath(QStringLiteral("history.csv"));
    prompts.saveNames = {csv};
    history.findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    QFile exported(csv);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = exported.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 19);
    QVERIFY(lines[7].contains("2026-11-19 12:00:00,2564.00"));
    // Proposed under the meter's name, made fit for a file name.
    QCOMPARE(QFileInfo(prompts.lastSaveDirectory).fileName(), QStringLiteral("_dev_ttyUSB0 #23.xlsx"));
    QCOMPARE(prompts.shown.size(), 1);
    keepShot(history, "history");
    keepShot(*history.chartWindow(), "history_chart");
}

void StoreWindowsTest::storeChoiceRoundTripsThroughTheSettingsFile()
{
    SettingsFile settings(m_folder->path(), QString());
    const QString defaultFile = QStringLiteral("/home/op/.local/share/ql-rs485/readings.sqlite");
    ScriptedPrompter prompts;
    {
        StoreSettingsDialog dialog(settings, defaultFile, prompts);
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("defaultFileButton"))->isChecked());
        // Shown as the platform writes paths.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("defaultFileLabel"))->text(),
                 QDir::toNativeSeparators(defaultFile));
        keepShot(dialog, "store_settings");
        dialog.findChild<QRadioButton*>(QStringLiteral("serverButton"))->click();
        auto* server = dialog.findChild<QLineEdit*>(QStringLiteral("serverEdit"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
        // A password in the address is refused and nothing is written.
        server->setText(QStringLiteral("postgresql://ops:secret@db.example/readings"));
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(settings.readStoreChoice().mode, StoreChoice::Mode::DefaultFile);
        server->setText(QStringLiteral("postgresql://ops@db.example:5433/readings"));
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(settings.readStoreChoice(),
             (StoreChoice{StoreChoice::Mode::Server,
                          QStringLiteral("postgresql://ops@db.example:5433/readings")}));
    {
        // Closed before the next write: Windows does not replace an open file.
        QFile file(settings.readFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
    }

    StoreSettingsDialog again(settings, defaultFile, prompts);
    QVERIFY(again.findChild<QRadioButton*>(QStringLiteral("serverButton"))->isChecked());
    again.findChild<QRadioButton*>(QStringLiteral("otherFileButton"))->click();
    prompts.saveNames = {m_folder->filePath(QStringLiteral("站点 数据/readings.sqlite"))};
    again.findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
    again.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    QCOMPARE(settings.readStoreChoice(),
             (StoreChoice{StoreChoice::Mode::File,
                          m_folder->filePath(QStringLiteral("站点 数据/readings.sqlite"))}));
}

void StoreWindowsTest::readStoringCountsNewAndKnown()
{
    const RecordTable records = hourlyRecords(QDateTime(QDate(2026, 11, 20), QTime(0, 0)), 30);
    const StoreChoice choice{StoreChoice::Mode::File, storeFile()};
    const FinishedRead read = readOf(QStringLiteral("COM4"), 23, records);
    QCOMPARE(storeFinishedRead(choice, QString(), read).message,
             QStringLiteral("已保存30条新记录，0条已存在"));
    const StoringOutcome second = storeFinishedRead(choice, QString(), read);
    QCOMPARE(second.message, QStringLiteral("已保存0条新记录，30条已存在"));
    QCOMPARE(second.counts.known, 30);
    QCOMPARE(storeFinishedRead(StoreChoice{StoreChoice::Mode::Off, {}}, storeFile(), read).message,
             QString());

    // A file that is no database: one message naming it; the read's rows are untouched.
    const QString garbage = m_folder->filePath(QStringLiteral("garbage.sqlite"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const StoringOutcome failed =
        storeFinishedRead(StoreChoice{StoreChoice::Mode::File, garbage}, QString(), read);
    QVERIFY(!failed.stored);
    QVERIFY2(failed.message.startsWith(QStringLiteral("记录未能存入数据库")) &&
                 failed.message.contains(garbage),
             qPrintable(failed.message));
    QCOMPARE(records.rowCount(), 30);
}

QTEST_MAIN(StoreWindowsTest)
#include "store_windows_test.moc"
