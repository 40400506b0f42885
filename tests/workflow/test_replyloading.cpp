// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// What the workbench makes of the controller's replies: the bytes go through the bench
// session (decoded, buffered, one frame taken), and a "U" frame is loaded into the working
// state or shown to the operator.
#include "bench-sim/benchdevice.h"
#include "bench/benchsession.h"
#include "core/ansicodec.h"
#include "scripted/fixedclock.h"
#include "scripted/scripteddialogs.h"
#include "support/qtprint.h"
#include "support/scriptedecho.h"
#include "support/testpeer.h"
#include "support/testworkbench.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::ScriptedDialogs;

namespace {

// One point as four text fields in wire order, kept as text so a test can send values that cannot
// be read.
struct Point {
    QString name;
    QString unit;
    QString a;
    QString b;
};

// The body of a correction-data record as the controller sends it, without "U" and "#".
QString recordBody(const QString& id, const QString& date, const QString& count,
                   const std::vector<Point>& points) {
    // For example, recordBody("1", "", "1", {{"of", "V", "10", "2000"}}) gives
    // "1,ABC12,1.7,,1,of,V,10,2000". The count is text, so it need not match the number of points
    // or be a number at all.
    QString body = id + u",ABC12,1.7,"_s + date + u',' + count;
    for (const Point& p : points)
        body += u',' + p.name + u',' + p.unit + u',' + p.a + u',' + p.b;
    return body;
}

// Values are in thousandths, as the loading test shows: 439 becomes "0,439", and -500 becomes
// "-0,5". The second point's name makes it an offset point.
const std::vector<Point> kThreePoints = {
    {u"Temp 1"_s, u"°C"_s, u"439"_s, u"1005"_s},
    {u"Offset 1"_s, u"bar"_s, u"-500"_s, u"77"_s},
    {u"Druck"_s, u"bar"_s, u"0"_s, u"1000"_s},
};

// The record ends in ",#", a trailing comma before the frame's "#".
const QString kReplyRecord =
    u"U"_s + recordBody(u"4711"_s, u"220315143005"_s, u"3"_s, kThreePoints) + u",#"_s;

// A workbench whose bench session is handed the controller's bytes directly.
struct Receiving {
    // Nothing listens on the link. Bytes are handed to the session through receive(), so framing
    // and loading run without a socket.
    explicit Receiving(const QString& workingDir)
        : session(std::make_unique<test::ScriptedEcho>()),
          bench(WorkbenchServices{dialogs, session, clock}, RegionalSettings::german(),
                workingDir) {
        bench.changeHost(u"127.0.0.1"_s);
    }

    // The chunk is encoded the way the wire carries it, so the session's decode step is part of
    // every test.
    void receive(const QString& chunk) { session.receive(encodeAnsi(chunk)); }
    WorkingState& state() { return bench.workingState(); }
    // The text still held in the session's receive buffer, waiting for a "#".
    QString buffer() const { return session.receiveBuffer().empfangen; }

    // Declared before bench because bench is built from references to dialogs, session and clock.
    // Members are initialised in declaration order, so moving bench up would hand it unbuilt
    // objects.
    ScriptedDialogs dialogs;
    test::FixedClock clock;
    BenchSession session;
    test::TestWorkbench bench;
};

// One temporary directory, made on the first call and shared by every Receiving in the run. It is
// removed when the program ends.
QString tmpDir() {
    static QTemporaryDir dir;
    return dir.path();
}

class ReplyLoading : public ::testing::Test {
protected:
    // state and dialogs are references into r. They are declared after r, so r is built before
    // they bind to it.
    ReplyLoading() : state(r.state()), dialogs(r.dialogs) {}

    // One chunk arrives at the session.
    void receive(const QString& chunk) { r.receive(chunk); }

    Receiving r{tmpDir()};
    WorkingState& state;
    ScriptedDialogs& dialogs;
};

} // namespace

// F1 awaits one "U" answer: a frame is the text up to its "#", and only a frame that begins
// with "U" answers it; anything else is dropped, never kept for a later read.
TEST_F(ReplyLoading, Framing) {
    // bufferAfter is what stays buffered. awaitedAfter is the reply letter still awaited, with
    // QChar(0) meaning none. recordTaken tells whether the record was loaded.
    struct Case {
        const char* name;
        bool awaited;
        std::vector<QString> chunks;
        QString bufferAfter;
        QChar awaitedAfter;
        bool recordTaken;
    };
    // "split before the hash": 30 characters hold no "#", so they stay buffered and "U" is still
    // awaited. "junk before the letter": "xy" joins the record into one frame starting with "x",
    // which is dropped while the wait goes on. "empty body" and "body starting with F" are
    // consumed, end the wait and load nothing.
    const Case cases[] = {
        {"complete reply", true, {kReplyRecord}, u""_s, QChar(0), true},
        {"leading hashes passed over", true, {u"##"_s + kReplyRecord}, u""_s, QChar(0), true},
        {"question mark: not understood",
         true,
         {kReplyRecord.left(10) + u'?' + kReplyRecord.mid(10)},
         u""_s,
         QChar(0),
         false},
        {"nothing awaited: dropped", false, {kReplyRecord}, u""_s, QChar(0), false},
        {"split before the hash",
         true,
         {kReplyRecord.left(30)},
         kReplyRecord.left(30),
         u'U',
         false},
        {"split, then the rest",
         true,
         {kReplyRecord.left(30), kReplyRecord.mid(30)},
         u""_s,
         QChar(0),
         true},
        {"foreign frame before", true, {u"Z#"_s + kReplyRecord}, u""_s, QChar(0), true},
        {"junk before the letter is another frame",
         true,
         {u"xy"_s + kReplyRecord},
         u""_s,
         u'U',
         false},
        {"foreign frame, then a partial reply", true, {u"Z#U12"_s}, u"U12"_s, u'U', false},
        {"foreign frame, then the reply", true, {u"Z1#"_s, kReplyRecord}, u""_s, QChar(0), true},
        {"empty body", true, {u"U#"_s}, u""_s, QChar(0), false},
        {"text after the frame is another frame",
         true,
         {kReplyRecord + u"T1#"_s},
         u""_s,
         QChar(0),
         true},
        {"a second record answers nothing",
         true,
         {kReplyRecord + kReplyRecord},
         u""_s,
         QChar(0),
         true},
        {"body starting with F", true, {u"UF123#"_s}, u""_s, QChar(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiving fresh(tmpDir());
        // Only awaited cases set the expected reply to "U". Without it, even a complete record is
        // dropped.
        if (c.awaited)
            fresh.bench.awaitCorrectionData();
        for (const QString& chunk : c.chunks)
            fresh.receive(chunk);
        EXPECT_EQ(fresh.buffer(), c.bufferAfter);
        EXPECT_EQ(fresh.session.expectedReply(), c.awaitedAfter);
        // A loaded record is seen in two ways: the id is set, and the table is cut to 4 rows (a
        // header and three points). An untouched table keeps 256 rows.
        EXPECT_EQ(fresh.state().device.geraeteId, c.recordTaken ? u"4711"_s : u""_s);
        EXPECT_EQ(fresh.state().table.rows(), c.recordTaken ? 4 : 256);
        // Not even the "?" or empty-body cases raise a dialog. Dropped or unusable frames stay
        // silent.
        EXPECT_TRUE(fresh.dialogs.shown.empty());
    }
}

// However the text is cut into pieces, the same frame is taken and nothing stays.
TEST_F(ReplyLoading, EveryCutGivesTheSameFrame) {
    // A foreign frame on each side of the record, so every cut also falls inside those.
    const QString wire = u"Z1#"_s + kReplyRecord + u"T1#"_s;
    // Each feed uses a fresh bench, so no buffer or wait carries over from the previous cut.
    const auto feed = [&](const std::vector<QString>& chunks) {
        Receiving fresh(tmpDir());
        fresh.bench.awaitCorrectionData();
        for (const QString& chunk : chunks)
            fresh.receive(chunk);
        EXPECT_TRUE(fresh.dialogs.shown.empty());
        return std::pair(fresh.state().device.geraeteId, fresh.buffer());
    };
    const auto whole = feed({wire});
    ASSERT_EQ(whole, std::pair(u"4711"_s, u""_s));
    // i runs to wire.size() inclusive, so an empty first or last chunk is tried too. j steps by 5
    // to bound the number of three-way cuts.
    for (qsizetype i = 0; i <= wire.size(); ++i) {
        EXPECT_EQ(feed({wire.left(i), wire.mid(i)}), whole) << i;
        for (qsizetype j = i; j <= wire.size(); j += 5)
            EXPECT_EQ(feed({wire.left(i), wire.mid(i, j - i), wire.mid(j)}), whole) << i << j;
    }
}

// An unasked record is dropped as it arrives, leaving the buffer empty. Awaiting afterwards and
// feeding an empty chunk finds nothing to load, and "U" stays awaited.
TEST_F(ReplyLoading, AnAnswerThatCameUnaskedIsNeverTakenLater) {
    receive(kReplyRecord);
    EXPECT_TRUE(r.buffer().isEmpty());
    r.bench.awaitCorrectionData();
    receive(u""_s);
    EXPECT_EQ(state.device.geraeteId, u""_s);
    EXPECT_EQ(r.session.expectedReply(), u'U');
}

TEST_F(ReplyLoading, RecordFillsDeviceFieldsTableAndStore) {
    // b(2) is preset so the offset point can be seen keeping it. The hidden difference columns and
    // the chart curves are set so their reset by the load is visible. The title must survive.
    state.coef.setB(2, 7.0);
    state.table.setDiffColumnsHidden(true);
    state.chart.title = u"Messwertabweichungen für Messstelle 9 "_s;
    state.chart.uncorrected = {{10, 1}};
    state.chart.zeroLine = {{0, 0}, {250, 0}};
    // The spies count only what the load emits, since they are made just before the record
    // arrives.
    QSignalSpy cleared(&state, &WorkingState::chartChanged);
    QSignalSpy device(&state, &WorkingState::deviceFieldsChanged);
    r.bench.awaitCorrectionData();
    receive(kReplyRecord);

    EXPECT_EQ(state.device.geraeteId, u"4711"_s);
    EXPECT_EQ(state.device.geraetetyp, u"ABC12"_s);
    EXPECT_EQ(state.device.spsVersion, u"1.7"_s);
    EXPECT_EQ(state.device.anzMS, u"3"_s);
    EXPECT_EQ(state.device.lastCorrection,
              LastCorrection::known(QDateTime(QDate(2022, 3, 15), QTime(14, 30, 5))));
    EXPECT_EQ(state.anzMS, 3);
    EXPECT_EQ(state.msUpperBound, 3);
    // The whole load emits one chartChanged. The curves are emptied while the title stays.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(state.chart.uncorrected.empty());
    EXPECT_TRUE(state.chart.zeroLine.empty());
    EXPECT_EQ(state.chart.title, u"Messwertabweichungen für Messstelle 9 "_s);
    EXPECT_EQ(device.count(), 1);
    EXPECT_FALSE(state.table.diffColumnsHidden());
    // Depth 0 means every batch the load opened on the table was closed again.
    EXPECT_EQ(state.table.batchDepth(), 0);

    const PointTable& t = state.table;
    ASSERT_EQ(t.rows(), 4);
    // Row 0 is a header row: " Ms " in column 0 and the point count "3 " in column 3.
    EXPECT_EQ(t.cellText(0, 0), u" Ms "_s);
    EXPECT_EQ(t.cellText(0, 3), u"3 "_s);
    // Names and units get one blank on each side. Thousandths show with a decimal comma: 1005
    // gives "1,005", -500 gives "-0,5", and 1000 gives "1". The offset point's b cells stay empty.
    // Columns 3 and 4 and columns 17 and 18 receive the same values.
    const QString expected[3][7] = {
        // name, unit, a SPS, b SPS, a NEU, b NEU
        {u" Temp 1 "_s, u" °C "_s, u"0,439"_s, u"1,005"_s, u"0,439"_s, u"1,005"_s},
        {u" Offset 1 "_s, u" bar "_s, u"-0,5"_s, u""_s, u"-0,5"_s, u""_s},
        {u" Druck "_s, u" bar "_s, u"0"_s, u"1"_s, u"0"_s, u"1"_s},
    };
    // k is both the table row and the 1-based coefficient slot, because row 0 is the header.
    for (int k = 1; k <= 3; ++k) {
        const QString* row = expected[k - 1];
        EXPECT_EQ(t.cellText(1, k), row[0]);
        EXPECT_EQ(t.cellText(2, k), row[1]);
        EXPECT_EQ(t.cellText(3, k), row[2]);
        EXPECT_EQ(t.cellText(4, k), row[3]);
        EXPECT_EQ(t.cellText(17, k), row[4]);
        EXPECT_EQ(t.cellText(18, k), row[5]);
        for (int c = 5; c <= 16; ++c)
            EXPECT_TRUE(t.cellText(c, k).isEmpty()) << k << " " << c;
    }
    // The coefficients hold the same values as numbers, so 439 becomes exactly 0.439.
    EXPECT_EQ(state.coef.a(1), 0.439);
    EXPECT_EQ(state.coef.b(1), 1.005);
    EXPECT_EQ(state.coef.a(2), -0.5);
    EXPECT_EQ(state.coef.b(2), 7.0); // an offset point has no gain: the slot keeps its value
    EXPECT_EQ(state.coef.b(3), 1.0);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A name starting with "of" in any case marks an offset point. "o", an empty name, a leading blank
// and any other name do not. For an offset point the b columns stay empty and coefficient b keeps
// 3.0. Otherwise 2000 gives "2" and 2.0.
TEST_F(ReplyLoading, OffsetPointNames) {
    const std::pair<QString, bool> names[] = {
        {u"Offset 1"_s, true}, {u"OF_2"_s, true}, {u"of"_s, true},   {u"oF"_s, true},
        {u"o"_s, false},       {u""_s, false},    {u" of"_s, false}, {u"Druck"_s, false},
    };
    for (const auto& [name, offset] : names) {
        SCOPED_TRACE(name.toStdString());
        // Reset on every pass so each name starts from the same b. The fixture is shared, and each
        // frame ends the wait, so the wait is set again too.
        state.coef.setB(1, 3.0);
        r.bench.awaitCorrectionData();
        receive(u"U"_s + recordBody(u"1"_s, u""_s, u"1"_s, {{name, u"V"_s, u"10"_s, u"2000"_s}}) +
                u'#');
        EXPECT_EQ(state.table.cellText(4, 1), offset ? u""_s : u"2"_s);
        EXPECT_EQ(state.table.cellText(18, 1), offset ? u""_s : u"2"_s);
        EXPECT_EQ(state.coef.b(1), offset ? 3.0 : 2.0);
        EXPECT_EQ(state.table.cellText(3, 1), u"0,01"_s);
    }
}

// "220315143005" is read as 15.03.2022 14:30:05. All zeros, month 13 or a non-digit give an
// unknown last correction. A field of the wrong length (10, 0 or 13 characters) leaves the
// previous value untouched.
TEST_F(ReplyLoading, DateAndTimeOfTheLastCorrection) {
    const LastCorrection earlier =
        LastCorrection::known(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    const std::pair<QString, LastCorrection> cases[] = {
        {u"220315143005"_s, LastCorrection::known(QDateTime(QDate(2022, 3, 15), QTime(14, 30, 5)))},
        {u"000000000000"_s, LastCorrection::unknown()},
        {u"221332000000"_s, LastCorrection::unknown()},
        {u"22031514300x"_s, LastCorrection::unknown()},
        {u"2203151430"_s, earlier},
        {u""_s, earlier},
        {u"2203151430055"_s, earlier},
    };
    for (const auto& [field, result] : cases) {
        SCOPED_TRACE(field.toStdString());
        // Reset to earlier each time so the cases that keep the old value can be told from the
        // ones that set it.
        state.device.lastCorrection = earlier;
        r.bench.awaitCorrectionData();
        receive(u"U"_s + recordBody(u"1"_s, field, u"0"_s, {}) + u'#');
        EXPECT_EQ(state.device.lastCorrection, result);
        EXPECT_EQ(state.device.anzMS, u"0"_s); // the record is read on after a bad date
    }
}

// With a count of 0, only the header row is left. msUpperBound drops from 5 to 0, and the chart is
// cleared once.
TEST_F(ReplyLoading, RecordWithoutPoints) {
    QSignalSpy cleared(&state, &WorkingState::chartChanged);
    state.msUpperBound = 5;
    r.bench.awaitCorrectionData();
    receive(u"U"_s + recordBody(u"1"_s, u""_s, u"0"_s, {}) + u'#');
    EXPECT_EQ(state.table.rows(), 1);
    EXPECT_EQ(state.table.cellText(1, 0), u" Name "_s);
    EXPECT_EQ(state.msUpperBound, 0);
    EXPECT_EQ(state.anzMS, 0);
    EXPECT_EQ(cleared.count(), 1);
}

// A letter, an empty count, a trailing blank, a negative count, 257 and a count too large for a
// 32-bit int are all refused. Nothing in the state changes, the frame is consumed and the wait
// ends. A single error box names the count and the range 0 to 256.
TEST_F(ReplyLoading, CountThatCannotBeUsedChangesNothingAndIsNamed) {
    for (const QString& count : {u"x"_s, u""_s, u"3 "_s, u"-1"_s, u"257"_s, u"99999999999"_s}) {
        SCOPED_TRACE(count.toStdString());
        Receiving freshBench(tmpDir());
        WorkingState& fresh = freshBench.state();
        fresh.device.geraeteId = u"4711"_s;
        fresh.device.geraetetyp = u"ZYK12"_s;
        fresh.device.anzMS = u"9"_s;
        const DeviceFields before = fresh.device;
        // A cell and the device fields are set beforehand, so any write by the refused record
        // would show.
        fresh.table.setCellText(5, 1, u"1,5"_s);
        fresh.anzMS = 9;
        QSignalSpy cleared(&fresh, &WorkingState::chartChanged);
        const ScriptedDialogs& shown = freshBench.dialogs;
        freshBench.bench.awaitCorrectionData();
        freshBench.receive(u"U"_s + recordBody(u"42"_s, u"220315143005"_s, count, kThreePoints) +
                           u'#');

        EXPECT_EQ(fresh.device, before);
        EXPECT_EQ(fresh.anzMS, 9);
        // Stays at the fresh bench's 0, since nothing of the refused record is applied.
        EXPECT_EQ(fresh.msUpperBound, 0);
        EXPECT_EQ(fresh.table.rows(), 256);
        EXPECT_EQ(fresh.table.cellText(5, 1), u"1,5"_s);
        EXPECT_EQ(fresh.coef.a(1), 0.0);
        EXPECT_EQ(cleared.count(), 0);
        EXPECT_TRUE(freshBench.buffer().isEmpty()); // the frame is consumed
        EXPECT_EQ(freshBench.session.expectedReply(), QChar(0));
        ASSERT_EQ(shown.shown.size(), 1u);
        EXPECT_EQ(shown.shown[0],
                  (ScriptedDialogs::Shown{ScriptedDialogs::Kind::ErrorBox,
                                          u"Die SPS meldet eine ungültige Anzahl Messstellen: '"_s +
                                              count + u"' (möglich sind 0 bis 256)"_s}));
    }
}

// A field that cannot be read ends the load at that point, but the table is still resized, anzMS
// is set and the batch is closed. Row 1 is loaded in full. Row 2 gets only its name and unit, and
// row 3 stays empty.
TEST_F(ReplyLoading, FieldThatFailsEndsTheRecordWithTheBatchClosed) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        // When only b is missing, a "200" is already stored as 0.2. When a itself fails ("2.5"
        // with a point, or "abc"), the preset 9.0 stays.
        double a2; // coefA[2] afterwards
    };
    const Case cases[] = {
        {"b of row 2 missing",
         {{u"P1"_s, u"V"_s, u"100"_s, u"2000"_s},
          {u"P2"_s, u"V"_s, u"200"_s, u""_s},
          {u"P3"_s, u"V"_s, u"300"_s, u"3000"_s}},
         0.2},
        {"a of row 2 with a point",
         {{u"P1"_s, u"V"_s, u"100"_s, u"2000"_s},
          {u"P2"_s, u"V"_s, u"2.5"_s, u"1000"_s},
          {u"P3"_s, u"V"_s, u"300"_s, u"3000"_s}},
         9.0},
        {"a of row 2 not a number",
         {{u"P1"_s, u"V"_s, u"100"_s, u"2000"_s},
          {u"P2"_s, u"V"_s, u"abc"_s, u"1000"_s},
          {u"P3"_s, u"V"_s, u"300"_s, u"3000"_s}},
         9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiving freshBench(tmpDir());
        WorkingState& fresh = freshBench.state();
        fresh.coef.setA(2, 9.0);
        fresh.coef.setB(2, 8.0);
        fresh.coef.setA(3, 7.0);
        fresh.chart.corrected = {{10, 1}};
        QSignalSpy cleared(&fresh, &WorkingState::chartChanged);
        // A refresh must still reach views even though the load stopped part-way.
        QSignalSpy refresh(&fresh.table, &PointTable::dataChanged);
        freshBench.bench.awaitCorrectionData();
        freshBench.receive(u"U"_s + recordBody(u"1"_s, u""_s, u"3"_s, c.points) + u'#');

        const PointTable& t = fresh.table;
        EXPECT_EQ(t.batchDepth(), 0);
        EXPECT_GE(refresh.count(), 1);
        EXPECT_EQ(cleared.count(), 0);
        EXPECT_EQ(fresh.chart.corrected.size(), 1u);
        EXPECT_TRUE(freshBench.buffer().isEmpty());
        EXPECT_EQ(fresh.anzMS, 3);
        ASSERT_EQ(t.rows(), 4);
        // Row 1 shows 100 and 2000 in thousandths: "0,1" and "2".
        EXPECT_EQ(t.cellText(3, 1), u"0,1"_s);
        EXPECT_EQ(t.cellText(18, 1), u"2"_s);
        EXPECT_EQ(t.cellText(1, 2), u" P2 "_s);
        EXPECT_EQ(t.cellText(2, 2), u" V "_s);
        // Row 2's a cell stays empty even where coefficient a(2) was set to 0.2.
        EXPECT_EQ(t.cellText(3, 2), u""_s);
        EXPECT_EQ(t.cellText(17, 2), u""_s);
        EXPECT_EQ(t.cellText(0, 3), u"3 "_s);
        EXPECT_EQ(t.cellText(1, 3), u""_s);
        EXPECT_EQ(fresh.coef.a(1), 0.1);
        EXPECT_EQ(fresh.coef.b(1), 2.0);
        EXPECT_EQ(fresh.coef.a(2), c.a2);
        EXPECT_EQ(fresh.coef.b(2), 8.0);
        EXPECT_EQ(fresh.coef.a(3), 7.0);
        EXPECT_TRUE(freshBench.dialogs.shown.empty());
    }
}

TEST_F(ReplyLoading, MissingNameAndUnitGiveTwoBlanks) {
    r.bench.awaitCorrectionData();
    // The frame has an id, a type, a version, an empty date and a count of 1, but no point fields
    // at all.
    receive(u"U1,T,V,,1"_s + u"#"_s); // the point's fields are missing altogether
    // An empty name still gets its padding blanks, giving two blanks, while the a cell stays empty
    // and the coefficient is 0.
    EXPECT_EQ(state.table.cellText(1, 1), u"  "_s);
    EXPECT_EQ(state.table.cellText(2, 1), u"  "_s);
    EXPECT_EQ(state.table.cellText(3, 1), u""_s);
    EXPECT_EQ(state.coef.a(1), 0.0);
}

// A body starting with "E" is an error report. The rest of the text is shown as a message, the
// device and table stay as they were, and the wait ends.
TEST_F(ReplyLoading, ErrorRecordGoesToTheOperator) {
    state.device.geraeteId = u"4711"_s;
    r.bench.awaitCorrectionData();
    receive(u"UEKeine Daten vorhanden#"_s);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], (ScriptedDialogs::Shown{ScriptedDialogs::Kind::Message,
                                                        u"Fehler Keine Daten vorhanden"_s}));
    EXPECT_EQ(state.device.geraeteId, u"4711"_s);
    EXPECT_EQ(state.table.rows(), 256);
    EXPECT_EQ(r.session.expectedReply(), QChar(0));
}

TEST_F(ReplyLoading, BufferThatNeverEndsIsBounded) {
    r.bench.awaitCorrectionData();
    // "U" plus kMaxReceiveBuffer - 1 characters fill the buffer exactly to its bound.
    receive(u"U"_s + QString(kMaxReceiveBuffer - 1, u'x'));
    EXPECT_EQ(r.buffer().size(), kMaxReceiveBuffer);
    // One character more discards the whole buffer. The wait for "U" survives, so the next
    // complete record still loads.
    receive(u"x"_s);
    EXPECT_TRUE(r.buffer().isEmpty());
    EXPECT_EQ(r.session.expectedReply(), u'U');
    // The link goes on working afterwards.
    receive(kReplyRecord);
    EXPECT_EQ(state.device.geraeteId, u"4711"_s);
}

namespace {

// The simulator's default device reply, sent as bytes the way the peer would send it. The reply
// holds 40 points, as the first session test shows.
const QByteArray kSimRecord = encodeAnsi(sim::correctionReply(sim::defaultDevice()));
// Two points. "Druck" is not an offset name, so its b of 1000 loads as 1.0.
const QByteArray kTwoPoints =
    encodeAnsi(u"U4711,ZYK12,317,240611093012,2,Temp 1,°C,439,1005,Druck,bar,-500,1000,#"_s);
const QString kHost = u"127.0.0.1"_s;

// The bench session against a peer on 127.0.0.1 with the workbench attached, as the
// program wires them: what arrives in chunks over the link fills the working state.
class SessionLoading : public ::testing::Test {
protected:
    // Real sockets this time: the peer listens on a free port, the session client is pointed at
    // it, and the host is set. log collects the workbench's protocol lines and the session's open
    // and close changes in the order they happen.
    SessionLoading()
        : session(std::make_unique<test::ScriptedEcho>()),
          bench(WorkbenchServices{dialogs, session, clock}, RegionalSettings::german(), dir.path()),
          state(bench.workingState()) {
        EXPECT_TRUE(peer.listen());
        session.client().setPort(peer.port());
        bench.changeHost(kHost);
        QObject::connect(&bench, &Workbench::logLine, [this](const QString& line) { log << line; });
        QObject::connect(&session, &BenchSession::connectionChanged,
                         [this](bool open) { log << (open ? u"[open]"_s : u"[closed]"_s); });
    }
    // No test of this fixture may show a dialog, not even the ones with refused or dropped
    // replies.
    ~SessionLoading() override { EXPECT_TRUE(dialogs.shown.empty()); }

    QString buffer() const { return session.receiveBuffer().empfangen; }
    // Runs the event loop until the line is logged or the timeout passes.
    bool waitForLog(const QString& line, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return log.contains(line); }, timeoutMs);
    }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    test::FixedClock clock;
    BenchSession session;
    test::TestPeer peer;
    test::TestWorkbench bench;
    WorkingState& state;
    QStringList log;
};

} // namespace

// One read connects, sends "U;" and waits for "U". The log shows the connection, the open and the
// sent line, in that order.
TEST_F(SessionLoading, ReadOpensSendsLogsAndLoads) {
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(peer.waitForReceived(2));
    EXPECT_EQ(log, (QStringList{u"Connected to 127.0.0.1"_s, u"[open]"_s, u"-> U;"_s}));
    EXPECT_EQ(session.expectedReply(), u'U');
    EXPECT_EQ(peer.received(), QByteArray("U;"));

    // The record is cut into 97-byte pieces. The session puts them back together before loading.
    peer.sendInPieces(kSimRecord, 97);
    ASSERT_TRUE(bench.settle());
    EXPECT_EQ(state.anzMS, 40);
    EXPECT_EQ(state.table.cellText(1, 1), u" Temperatur Öl 1 "_s);
    EXPECT_EQ(session.expectedReply(), QChar(0));
    EXPECT_TRUE(buffer().isEmpty());
    // One protocol line for the whole reply, however many pieces it came in.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log.at(3), u"<- "_s + decodeAnsi(kSimRecord));
}

// sendZ awaits a "Z" reply. "Z#" answers it, and the record that follows in the same chunk is
// unasked, so it is logged as discarded.
TEST_F(SessionLoading, SeveralRepliesInOneChunk) {
    bench.sendZ();
    ASSERT_TRUE(peer.waitForReceived(2));
    EXPECT_EQ(session.expectedReply(), u'Z');
    // The "Z" reply and a "U" record that nobody asked for, in one chunk: the record is
    // dropped, never loaded.
    peer.send("Z#" + kSimRecord);
    ASSERT_TRUE(bench.settle());
    ASSERT_TRUE(waitForLog(u"Unerwartete Antwort der SPS verworfen: "_s + decodeAnsi(kSimRecord)));
    EXPECT_EQ(state.anzMS, 0);
    EXPECT_TRUE(buffer().isEmpty());
    bench.readCorrectionData(Trigger::FunctionKey);
    // While "U" is awaited, a "Z" frame is discarded and logged, and the wait goes on, so the
    // record sent next still loads.
    peer.send("Z#");
    ASSERT_TRUE(waitForLog(u"Unerwartete Antwort der SPS verworfen: Z#"_s));
    EXPECT_EQ(state.anzMS, 0);
    peer.send(kSimRecord);
    ASSERT_TRUE(bench.settle());
    EXPECT_EQ(state.anzMS, 40);
}

// Byte by byte, the reply still produces exactly one receive line in the log and one load.
TEST_F(SessionLoading, ReplyOneByteAtATime) {
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(peer.waitForReceived(2));
    peer.sendInPieces(kTwoPoints, 1);
    ASSERT_TRUE(bench.settle());
    EXPECT_EQ(state.anzMS, 2);
    EXPECT_EQ(state.table.cellText(Col::Name, 2), u" Druck "_s);
    EXPECT_TRUE(buffer().isEmpty());
    EXPECT_EQ(log.count(u"<- "_s + decodeAnsi(kTwoPoints)), 1);
}

// Closing the peer mid-reply ends settle at once. The partial reply and the wait are both dropped.
TEST_F(SessionLoading, PeerClosingInTheMiddleOfAReply) {
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(peer.waitForReceived(2));
    peer.send(kTwoPoints.left(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer().isEmpty(); }, 5000));
    peer.closeClient();
    ASSERT_TRUE(bench.settle()); // a lost link ends the wait at once
    EXPECT_TRUE(waitForLog(u"Disconnected"_s));
    EXPECT_TRUE(buffer().isEmpty()); // the cut-off reply is gone
    EXPECT_EQ(session.expectedReply(), QChar(0));
    // The test makes no call of its own here, yet the session is open again. The next read then
    // loads normally.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.isOpen(); }, 5000));
    ASSERT_TRUE(peer.waitForClient());
    peer.clearReceived();
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(peer.waitForReceived(2));
    peer.send(kTwoPoints);
    ASSERT_TRUE(bench.settle());
    EXPECT_EQ(state.anzMS, 2);
    EXPECT_EQ(state.table.cellText(Col::ASps, 1), u"0,439"_s);
    // "Druck" is a plain point, so its 1000 loads as 1.0.
    EXPECT_EQ(state.coef.b(2), 1.0);
}

// A "?" anywhere in the reply, even inside a point name, marks the sent "U;" as not understood.
// The raw reply goes to the log, nothing is loaded, and no dialog is shown.
TEST_F(SessionLoading, QuestionMarkInAPointName) {
    bench.readCorrectionData(Trigger::FunctionKey);
    ASSERT_TRUE(peer.waitForReceived(2));
    peer.send(encodeAnsi(u"U4711,ZYK12,317,240611093012,1,Temp?1,°C,439,1005,#"_s));
    ASSERT_TRUE(bench.settle());
    EXPECT_TRUE(buffer().isEmpty());
    EXPECT_EQ(state.anzMS, 0);
    EXPECT_TRUE(log.contains(u"Die SPS hat „U;“ nicht verstanden: "
                             "U4711,ZYK12,317,240611093012,1,Temp?1,°C,439,1005,#"_s))
        << log.join(u'\n').toStdString();
}
