// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "core/errors.h"
#include "scripted/scripteddialogs.h"
#include "support/qtprint.h"
#include "workflow/authorisation.h"

#include <gtest/gtest.h>

using namespace abgleich;
using namespace Qt::StringLiterals;
using test::ScriptedDialogs;

// Each case gets fresh dialogs, so the shown list holds only what this one check raised. An id
// that is empty, blank or zero in value ("0", "000") gives false and exactly one warning. Leading
// blanks and a minus sign pass with no dialog shown.
TEST(CheckDeviceId, MustBeGivenAndNotZero) {
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},    {u"   "_s, false}, {u"0"_s, false}, {u"000"_s, false},
        {u"4711"_s, true}, {u"  12"_s, true}, {u"-3"_s, true},
    };
    for (const auto& [id, ok] : cases) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(checkDeviceId(id, dialogs), ok) << id.toStdString();
        const std::vector<ScriptedDialogs::Shown> warned = {
            {ScriptedDialogs::Kind::Warning, u"Geräte-ID muss angegeben werden"_s}};
        // A passing id must show nothing at all, not merely no warning, so the whole list is
        // compared against an empty vector.
        EXPECT_EQ(dialogs.shown, ok ? std::vector<ScriptedDialogs::Shown>{} : warned);
    }
}

// A trailing blank is not passed over the way a leading one is. Like a letter, it makes the check
// throw AppError carrying the conversion message with the id inserted as typed.
TEST(CheckDeviceId, IdThatIsNoNumberRaisesTheConversionError) {
    for (const QString& id : {u"12 "_s, u"1a"_s}) {
        ScriptedDialogs dialogs;
        try {
            checkDeviceId(id, dialogs);
            // Reached only when checkDeviceId returns instead of throwing.
            ADD_FAILURE() << "no error for " << id.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), u"'%1' ist kein gültiger Integerwert"_s.arg(id));
        }
        // The throw comes before any warning, so no dialog is left behind.
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// The device id carries a leading blank. The typed password still matches in either letter case,
// so the id is read without that blank and the comparison ignores case. A trailing blank in the
// typed text, a wrong id or an empty entry each fail with a second dialog.
TEST(AskAuthorisation, ComparesTheTypedPassword) {
    DeviceFields device;
    device.geraetetyp = u"ABC12"_s;
    device.geraeteId = u" 4711"_s;
    struct Case {
        std::optional<AuthorisationInput> typed;
        bool result;
        bool warned;
    };
    const Case cases[] = {
        {std::nullopt, false, false}, // cancelled: no message
        {AuthorisationInput{u"abc-4711"_s, u"neu"_s}, true, false},
        {AuthorisationInput{u"ABC-4711"_s, u"neu"_s}, true, false},
        {AuthorisationInput{u"abc-4712"_s, u"neu"_s}, false, true},
        {AuthorisationInput{u"abc-4711 "_s, u"neu"_s}, false, true},
        {AuthorisationInput{u""_s, u""_s}, false, true},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        // A nullopt scripts the operator cancelling, which returns false and adds no warning.
        dialogs.authorisations.push_back(c.typed);
        QString comment = u"vorher"_s;
        EXPECT_EQ(askAuthorisation(AuthorisationForm::Full, u"geänderte Werte"_s,
                                   PasswordRule::Upload, device, dialogs, &comment),
                  c.result);
        // The prompt passed in is always the first dialog, whether the answer is right or wrong.
        ASSERT_GE(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, u"geänderte Werte"_s);
        EXPECT_EQ(dialogs.shown.size(), c.warned ? 2u : 1u);
        if (c.warned) {
            EXPECT_EQ(dialogs.shown[1].text, u"Falsches Passwort"_s);
        }
        // The comment is written back only on success. A cancel or a wrong password leaves the
        // caller's text as it was.
        EXPECT_EQ(comment, c.result ? u"neu"_s : u"vorher"_s);
    }
}

// What the comment holds is recorded on one line per line typed, and the password only where
// the operator wants it kept: asked, "Yes" takes it out wherever it stands, in any case.
TEST(AskAuthorisation, ThePasswordAndTabsDoNotGoIntoTheRecord) {
    // The password is right in every case, so only the comment's handling varies.
    DeviceFields device;
    device.geraetetyp = u"ABC12"_s;
    device.geraeteId = u"4711"_s;
    struct Case {
        QString typed;
        std::optional<bool> answer; // asked, and what the operator answers
        QString recorded;
    };
    const Case cases[] = {
        {u"Jahresabgleich\tPM-001"_s, std::nullopt, u"Jahresabgleich PM-001"_s},
        {u"Erster Versuch abc-4711"_s, true, u"Erster Versuch ***"_s},
        {u"ABC-4711 und abc-4711\nzweite Zeile"_s, true, u"*** und ***\nzweite Zeile"_s},
        {u"Gerät ABC-4711 geprüft"_s, false, u"Gerät ABC-4711 geprüft"_s},
        {u"abc-471"_s, std::nullopt, u"abc-471"_s},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.authorisations.push_back(AuthorisationInput{u"abc-4711"_s, c.typed});
        // An answer is queued only where the question about the password is expected. An
        // unexpected question would find no scripted answer.
        if (c.answer)
            dialogs.answers.push_back(*c.answer);
        QString comment;
        EXPECT_TRUE(askAuthorisation(AuthorisationForm::Full, u"geänderte Werte"_s,
                                     PasswordRule::Upload, device, dialogs, &comment));
        EXPECT_EQ(comment, c.recorded) << c.typed.toStdString();
        // The question is recognised by its kind and by the word for password in its text.
        // "abc-471", which is only a prefix of the password, must not raise it.
        const bool asked = std::any_of(dialogs.shown.begin(), dialogs.shown.end(), [](auto& s) {
            return s.kind == ScriptedDialogs::Kind::Question && s.text.contains(u"Passwort"_s);
        });
        EXPECT_EQ(asked, c.answer.has_value()) << c.typed.toStdString();
    }
}

// The compact form under the EA rule, with no prompt text and no comment pointer. "ABC-5" is
// accepted against type "abc" and id "5", and the dialogs record that the compact form was the one
// requested.
TEST(AskAuthorisation, EaRuleInTheCompactForm) {
    DeviceFields device;
    device.geraetetyp = u"abc"_s;
    device.geraeteId = u"5"_s;
    ScriptedDialogs dialogs;
    dialogs.authorisations.push_back(AuthorisationInput{u"ABC-5"_s, {}});
    EXPECT_TRUE(
        askAuthorisation(AuthorisationForm::Compact, {}, PasswordRule::EA, device, dialogs));
    ASSERT_EQ(dialogs.authorisationForms.size(), 1u);
    EXPECT_EQ(dialogs.authorisationForms[0], AuthorisationForm::Compact);
}
