// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/errors.h"
#include "records/upload.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;

// The record sends what the table shows: halves away from zero, as its three decimals have
// them (halves to the even integer sent 0,0025 as 2 while the table showed 0,003).
TEST(UploadRecord, ThousandthsAreTheShownValue) {
    const std::pair<double, QString> rounding[] = {{-0.5, u"-500"_s},  {0.0025, u"3"_s},
                                                   {0.0035, u"4"_s},   {1.005, u"1005"_s},
                                                   {-0.0025, u"-3"_s}, {0, u"0"_s}};
    for (const auto& [value, text] : rounding)
        EXPECT_EQ(recordNumberText(value), text) << value;
    EXPECT_THROW(recordNumberText(1e300), AppError);
}
