// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/errors.h"
#include "core/numbers.h"
#include "support/qtprint.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using namespace abgleich;
using namespace Qt::StringLiterals;

namespace {

// Comma as the decimal separator and point as the grouping separator, as the expected texts show.
const RegionalSettings kGerman = RegionalSettings::german();
// Point for decimals and comma for grouping, the reverse of kGerman.
const RegionalSettings kUs = RegionalSettings::fromLocale(QLocale(u"en_US"_s));

} // namespace

// Up to 15 significant digits with trailing zeros dropped; −0 shows as 0. Below 0,0001 and from
// 1E015 up the exponent form appears, with a minus sign only and at least three digits.
TEST(FormatGeneral, GermanTexts) {
    const std::pair<double, QString> cases[] = {
        {0.439, u"0,439"_s},
        {1, u"1"_s},
        {0, u"0"_s},
        {-0.0, u"0"_s},
        {-1.5, u"-1,5"_s},
        {0.0001, u"0,0001"_s},
        {0.0000035, u"3,5E-006"_s},
        {-0.00005, u"-5E-005"_s},
        {0.4392145, u"0,4392145"_s},
        {0.439214567890123, u"0,439214567890123"_s},
        {1.0 / 3.0, u"0,333333333333333"_s},
        {2.0 / 3.0, u"0,666666666666667"_s},
        {1234.5, u"1234,5"_s},
        {100, u"100"_s},
        {-500, u"-500"_s},
        {999999999999999, u"999999999999999"_s},
        {1e15, u"1E015"_s},
        {123456789012345678.0, u"1,23456789012346E017"_s},
        {1e300, u"1E300"_s},
        {1e-300, u"1E-300"_s},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatGeneral(value, kGerman), text) << value;
    EXPECT_EQ(formatGeneral(1234.5, kUs), u"1234.5"_s);
}

// NaN and both infinities throw AppError from either format rather than giving text.
TEST(FormatGeneral, RefusesValuesThatAreNoNumbers) {
    EXPECT_THROW(formatGeneral(std::numeric_limits<double>::quiet_NaN(), kGerman), AppError);
    EXPECT_THROW(formatGeneral(std::numeric_limits<double>::infinity(), kGerman), AppError);
    EXPECT_THROW(formatFixed3(-std::numeric_limits<double>::infinity(), kGerman), AppError);
}

// Rounds on the 15-digit decimal value, so a typed half such as 1,0005 rounds away from zero;
// −0,0004 shows without a sign; from 1E015 up the exponent form of formatGeneral takes over.
TEST(FormatFixed3, ThreeDecimalsRoundedOnFifteenDigits) {
    const std::pair<double, QString> cases[] = {
        {12.34567, u"12,346"_s},
        {1, u"1,000"_s},
        {0, u"0,000"_s},
        {0.439214567890123, u"0,439"_s},
        {0.0000035, u"0,000"_s},
        {-0.0004, u"0,000"_s},
        {-0.0005, u"-0,001"_s},
        {0.0005, u"0,001"_s},
        {1.0005, u"1,001"_s}, // the typed halfway value rounds up, not its binary neighbour
        {-2.5, u"-2,500"_s},
        {0.9995, u"1,000"_s},
        {999.9996, u"1000,000"_s},
        {1234.5, u"1234,500"_s},
        {123456789012.3456, u"123456789012,346"_s},
        {999999999999999, u"999999999999999,000"_s},
        {1e15, u"1E015"_s},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatFixed3(value, kGerman), text) << value;
    EXPECT_EQ(formatFixed3(12.34567, kUs), u"12.346"_s);
}

// Values are sent, recorded, compared and judged in thousandths by the rule the table shows
// them with: the halves the binary value misses and exact halves both go away from zero.
TEST(Thousandths, AreWhatTheTableShows) {
    // The scaled value is a qint64; 1E015 and above, NaN and infinity give nothing.
    const std::pair<double, std::optional<qint64>> cases[] = {
        {0.0005, 1},
        {0.0025, 3},
        {-0.0005, -1},
        {1.0005, 1001},
        {-2.5, -2500},
        {0.9995, 1000},
        {12.34567, 12346},
        {2147483.647, 2147483647},
        {999999999999999.0, 999999999999999000},
        {1e15, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& [value, scaled] : cases)
        EXPECT_EQ(thousandths(value), scaled) << value;
    // The record takes what a signed 32-bit value holds.
    EXPECT_EQ(recordThousandths(2147483.647), std::optional<qint32>(2147483647));
    // Rounds to 2147483648, one past what qint32 holds.
    EXPECT_EQ(recordThousandths(2147483.6475), std::nullopt);
    EXPECT_EQ(recordThousandths(-2147483.648), std::optional<qint32>(INT32_MIN));
    // The value rounded to thousandths, given back as a double.
    EXPECT_EQ(asRecorded(1.0005), 1.001);
    // Read from the shown text itself, for values around every halfway point.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> whole(-2000000, 2000000);
    for (int i = 0; i < 20000; ++i) {
        const double value = (double(whole(random)) + 0.5) / 1000.0 * (i % 2 ? 1 : 1.0000001);
        const QString shown = formatFixed3(value, kGerman);
        EXPECT_EQ(thousandths(value), QString(shown).remove(u',').toLongLong()) << value;
    }
}

// Everything it cannot read gives 0: empty text, a lone sign, letters, a trailing space, overflow,
// underflow, inf, nan and hex. Leading spaces and grouping separators pass, so "0.5" reads as 5 in
// German, and ",5" and "5," both read.
TEST(ReadStoredNumber, GermanAndUsTexts) {
    struct Case {
        const RegionalSettings& rs;
        QString text;
        double value;
    };
    const Case cases[] = {
        {kGerman, u""_s, 0},
        {kGerman, u"-"_s, 0},
        {kGerman, u"0,439"_s, 0.439},
        {kGerman, u"1.234,5"_s, 1234.5},
        {kGerman, u"0.5"_s, 5},
        {kGerman, u"abc"_s, 0},
        {kGerman, u"1,5 "_s, 0},
        {kGerman, u"  1,5"_s, 1.5},
        {kGerman, u"+2"_s, 2},
        {kGerman, u"-0,5"_s, -0.5},
        {kGerman, u"3,5E-006"_s, 0.0000035},
        {kGerman, u"2e3"_s, 2000},
        {kGerman, u"1e"_s, 0},
        {kGerman, u"1E400"_s, 0},
        {kGerman, u"1E-400"_s, 0},
        {kGerman, u","_s, 0},
        {kGerman, u",5"_s, 0.5},
        {kGerman, u"5,"_s, 5},
        {kGerman, u"--1"_s, 0},
        {kGerman, u"inf"_s, 0},
        {kGerman, u"nan"_s, 0},
        {kGerman, u"0x10"_s, 0},
        {kUs, u"1,234.5"_s, 1234.5},
        {kUs, u"0,5"_s, 5},
        {kUs, u"0.439"_s, 0.439},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readStoredNumber(c.text, c.rs), c.value) << c.text.toStdString();
}

// Gives nothing instead of 0 and takes no grouping separators. Spaces are allowed on both sides
// but not inside the number, and a tab is not allowed at all.
TEST(TryStrToFloat, RegionalConversion) {
    struct Case {
        QString text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {u"12,34567"_s, 12.34567},
        {u"1,5 "_s, 1.5},
        {u" 1,5 "_s, 1.5},
        {u"439"_s, 439},
        {u"-500"_s, -500},
        {u"+7"_s, 7},
        {u"3,5E-006"_s, 0.0000035},
        {u"1.234,5"_s, {}},
        {u"0.5"_s, {}},
        {u"abc"_s, {}},
        {u""_s, {}},
        {u" "_s, {}},
        {u"1 5"_s, {}},
        {u"1E400"_s, {}},
        {u"1,5\t"_s, {}},
        {u"1e+2"_s, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tryStrToFloat(c.text, kGerman), c.value) << c.text.toStdString();
    EXPECT_EQ(tryStrToFloat(u"12.5"_s, kUs), 12.5);
    EXPECT_EQ(tryStrToFloat(u"12,5"_s, kUs), std::nullopt);
}

// Leading spaces only, with no tab and no trailing space; the full int range is taken and anything
// beyond it gives nothing.
TEST(StrToInt, AsTheOperatorTypesThem) {
    struct Case {
        QString text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {u"12"_s, 12},
        {u"  12"_s, 12},
        {u"-7"_s, -7},
        {u"+7"_s, 7},
        {u"007"_s, 7},
        {u"2147483647"_s, 2147483647},
        {u"-2147483648"_s, std::numeric_limits<int>::min()},
        {u"2147483648"_s, {}},
        {u"99999999999999999999"_s, {}},
        {u"12 "_s, {}},
        {u""_s, {}},
        {u" "_s, {}},
        {u"-"_s, {}},
        {u"1a"_s, {}},
        {u"\t1"_s, {}},
        {u"1,0"_s, {}},
        {u"$10"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tryStrToInt(c.text), c.value) << c.text.toStdString();
}

// Leading spaces are accepted; on empty text it throws AppError, whose message quotes the text.
TEST(StrToInt, RaisesTheConversionErrorWithTheText) {
    EXPECT_EQ(strToInt(u" 42"_s), 42);
    try {
        strToInt(u""_s);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), u"'' ist kein gültiger Integerwert"_s);
    }
}

TEST(Numbers, GeneralFormatReadsBackToFifteenDigits) {
    const double values[] = {0.439214567890123,
                             -123.456,
                             1e-7,
                             98765.4321,
                             6.02214076e23,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        // Read back within 1e-14 relative, plus 1e-300 absolute so that denorm_min compares near
        // zero.
        const double back = readStoredNumber(formatGeneral(v, kGerman), kGerman);
        EXPECT_NEAR(back, v, std::abs(v) * 1e-14 + 1e-300) << v;
    }
}

// The C library's "%.15G" says the same as the general format, spelled its way: a point,
// and an exponent with a sign and at least two digits.
TEST(FormatGeneral, AgreesWithTheCLibraryOnFifteenDigits) {
    // Adds typed values with three decimals up to ±10000, and random bit patterns taken as doubles
    // when finite and below 1e308 in magnitude.
    std::mt19937_64 random(20261210);
    std::uniform_int_distribution<long long> thousandths(-10'000'000, 10'000'000);
    std::vector<double> values = {0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e15 - 1,
                                  999999999999999.5,
                                  0.00009999999999999999,
                                  5e-324,
                                  1.7976931348623e308};
    for (int i = 0; i < 20000; ++i) {
        values.push_back(double(thousandths(random)) / 1000.0); // typed coefficients
        double bits = 0;
        const std::uint64_t pattern = random();
        std::memcpy(&bits, &pattern, sizeof bits);
        if (std::isfinite(bits) && std::fabs(bits) < 1e308)
            values.push_back(bits);
    }
    for (const double value : values) {
        char c[64];
        std::snprintf(c, sizeof c, "%.15G", value);
        // Brings the C text into the general format: comma for point, the exponent's plus sign
        // dropped, a minus sign kept and the digits padded to three, so "3.5E-06" becomes
        // "3,5E-006" and "1E+15" becomes "1E015".
        QString expected = QString::fromLatin1(c).replace(u'.', u',');
        if (const qsizetype e = expected.indexOf(u'E'); e >= 0) {
            // e + 2 skips the E and the exponent's sign, which %G always writes.
            const QString exponent = expected.sliced(e + 2).rightJustified(3, u'0');
            expected =
                expected.first(e + 1) + (expected[e + 1] == u'-' ? u"-"_s : QString()) + exponent;
        }
        if (expected == u"-0"_s)
            expected = u"0"_s;
        ASSERT_EQ(formatGeneral(value, kGerman), expected) << c;
    }
}

// Whole numbers of any length, with signs and leading zeros, read as the C library reads
// them.
TEST(ParseDecimal, WholeNumbersAgreeWithTheCLibrary) {
    // Texts of 1 to 19 digits with a sign that is '−' about one time in three and '+' about half
    // of the rest, checked against strtod including the sign of −0.
    std::mt19937_64 random(4711);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "+0",
                                      "007",
                                      "999999999999999",
                                      "1000000000000000",
                                      "-123456789012345",
                                      "9007199254740993",
                                      "000000000000000001"};
    for (int i = 0; i < 5000; ++i) {
        const int digits = int(random() % 19) + 1;
        std::string text = random() % 3 == 0 ? "-" : random() % 2 == 0 ? "+" : "";
        for (int d = 0; d < digits; ++d)
            text.push_back(char('0' + random() % 10));
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const auto value = parseDecimal(QString::fromStdString(text), u',', false);
        ASSERT_TRUE(value.has_value()) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(*value, expected) << text;
        EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << text;
    }
}
