// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "workflow/workbench.h"

#include <QTest>

namespace abgleich::test {

// The application layer with its working state open to the test, for setting up what no
// operation can reach.
class TestWorkbench : public Workbench {
public:
    using Workbench::Workbench;
    using Workbench::workingState;

    // Runs the event loop until no wait for the bench is under way any more: the operation
    // started last has had its answer, its time-out or its cancel.
    bool settle(int timeoutMs = 15000) {
        return QTest::qWaitFor([this] { return !waiting(); }, timeoutMs);
    }
};

} // namespace abgleich::test
