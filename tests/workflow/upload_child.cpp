// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
// An upload in a process of its own, for a test to end with a real kill at any moment: device
// 4711 with two points, the second with new coefficients, uploaded with the read-back to the
// controller on 127.0.0.1 at the given port, in the given working directory. It tells every
// wait it enters on its standard output ("warte: …") and says "fertig" when the upload ended.
//
// Usage: upload_child WORKING_DIR PORT READ_BACK_MS
#include "scripted/fixedclock.h"
#include "scripted/scripteddialogs.h"
#include "support/pointrows.h"
#include "support/testworkbench.h"

#include <QCoreApplication>

#include <cstdio>

using namespace abgleich;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    test::ScriptedDialogs dialogs;
    dialogs.standingAuthorisation =
        AuthorisationInput{QStringLiteral("abc-4711"), QStringLiteral("vor dem Abbruch")};
    const test::FixedClock clock;
    BenchSession session;
    session.client().setPort(quint16(args[2].toUInt()));
    test::TestWorkbench bench({dialogs, session, clock}, RegionalSettings::german(), args[1]);
    bench.changeHost(QStringLiteral("127.0.0.1"));
    bench.setReadBackWait(args[3].toInt());
    test::fillPoints(bench.workingState(), QStringLiteral("4711"), QStringLiteral("ABC12"),
                     {{QStringLiteral(" TA_1 "), QStringLiteral(" °C "), QStringLiteral("-0,5"),
                       QStringLiteral("1"), QStringLiteral("-0,5"), QStringLiteral("1")},
                      {QStringLiteral(" TB_1 "), QStringLiteral(" °C "), QStringLiteral("0"),
                       QStringLiteral("1"), QStringLiteral("-0,6"), QStringLiteral("0,998")}});
    QObject::connect(&bench, &Workbench::waitStarted, [](const QString& text) {
        std::printf("warte: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    QObject::connect(&bench, &Workbench::waitEnded, &app, [&] {
        if (bench.waiting())
            return;
        QMetaObject::invokeMethod(
            &app,
            [&] {
                if (bench.waiting())
                    return;
                std::printf("fertig\n");
                std::fflush(stdout);
                app.quit();
            },
            Qt::QueuedConnection);
    });
    bench.upload();
    return app.exec();
}
