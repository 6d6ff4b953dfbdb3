/*
 * Pins how plain input turns into settled values: an application identifier into a release
 * channel, action names into hot keys, stored JSON into a hot key set, command names into a
 * consent list and language codes into a language. The cases call the types directly and compare
 * results, with no window or running program. Wrong case, missing values and unknown names appear
 * among the inputs because they fix the fallbacks.
 */
#include "core/store/AppLanguage.h"
#include "core/store/DesktopChannel.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/URLCommandConsent.h"

#include <gtest/gtest.h>

using kivano::AppLanguage;
using kivano::DesktopChannel;

TEST(DesktopChannel, ValuesPerChannel)
{
    const struct {
        // No identifier and an unknown one both give stable, but they differ in folder: nullopt
        // falls back to "Kivano", while org.example.other keeps its own text. Matching respects
        // case, so the upper-case beta identifier is stable too.
        std::optional<QString> identifier;
        DesktopChannel::Value channel;
        const char* product;
        const char* scheme;
        const char* folder;
        bool updates;
    } cases[] = {
        {QString("ai.tamberlin.kivano"), DesktopChannel::stable, "Kivano", "kivano", "Kivano", true},
        {QString("ai.tamberlin.kivano.beta"), DesktopChannel::beta, "Kivano Beta", "kivano-beta",
         "ai.tamberlin.kivano.beta", true},
        {QString("ai.tamberlin.kivano.dev"), DesktopChannel::dev, "Kivano Dev", "kivano-dev",
         "ai.tamberlin.kivano.dev", false},
        {QString("AI.TAMBERLIN.KIVANO.BETA"), DesktopChannel::stable, "Kivano", "kivano",
         "AI.TAMBERLIN.KIVANO.BETA", true},
        {std::nullopt, DesktopChannel::stable, "Kivano", "kivano", "Kivano", true},
        {QString("org.example.other"), DesktopChannel::stable, "Kivano", "kivano", "org.example.other", true},
    };
    for (const auto& c : cases) {
        const DesktopChannel channel(c.identifier);
        // The label names the failing row, including the one without an identifier.
        const QString label = c.identifier.value_or("(none)");
        EXPECT_EQ(channel.value(), c.channel) << label.toStdString();
        EXPECT_EQ(channel.productName(), c.product) << label.toStdString();
        EXPECT_EQ(channel.urlScheme(), c.scheme) << label.toStdString();
        EXPECT_EQ(DesktopChannel::captureFolder(c.identifier), c.folder) << label.toStdString();
        EXPECT_EQ(channel.allowsUpdates(), c.updates) << label.toStdString();
        // Shares the updates column because both answers agree in every row: false for dev, true
        // otherwise. A channel where they differ needs a column of its own.
        EXPECT_EQ(channel.startsWithGlobalHotkeys(), c.updates) << label.toStdString();
        EXPECT_EQ(channel.settingsURL().toString(), channel.urlScheme() + "://settings?section=general");
    }
}

TEST(DesktopChannel, AcceptsOnlyItsOwnSchemeInAnyCase)
{
    const DesktopChannel beta(DesktopChannel::beta);
    // QUrl lower-cases a scheme when it parses, so the capitals are gone before the channel
    // compares.
    EXPECT_TRUE(beta.acceptsCommandURL(QUrl("KIVANO-BETA://capture-area")));
    EXPECT_FALSE(beta.acceptsCommandURL(QUrl("kivano://capture-area")));
    // Without a scheme the text is a relative path, which must not count as a command.
    EXPECT_FALSE(beta.acceptsCommandURL(QUrl("capture-area")));
}

TEST(DesktopChannel, DevStartsWithEveryActionSwitchedOff)
{
    const QStringList actions = kivano::HotkeyActions::allNames();
    ASSERT_EQ(actions.size(), 11);
    // An empty object under an action's name switches it off. That differs from an empty set,
    // which stable and beta start with and which overrides nothing.
    const auto dev = DesktopChannel(DesktopChannel::dev).initialHotkeys(actions);
    EXPECT_EQ(dev.dictionary.size(), 11u);
    for (const QString& action : actions)
        EXPECT_EQ(dev.dictionary[action.toStdString()], nlohmann::json::object());
    EXPECT_TRUE(DesktopChannel(DesktopChannel::stable).initialHotkeys(actions).isEmpty());
    EXPECT_TRUE(DesktopChannel(DesktopChannel::beta).initialHotkeys(actions).isEmpty());
}

TEST(HotkeyActions, NamesAndRawValuesInDeclaredOrder)
{
    EXPECT_EQ(kivano::HotkeyActions::allNames().first(), "captureArea");
    EXPECT_EQ(kivano::HotkeyActions::allNames().last(), "addClipboard");
    EXPECT_EQ(int(kivano::HotkeyAction::addClipboard), 11);
    EXPECT_EQ(kivano::HotkeyActions::fromName("history"), kivano::HotkeyAction::history);
    // Lookup respects case: "history" is found, "History" is not.
    EXPECT_FALSE(kivano::HotkeyActions::fromName("History").has_value());
}

TEST(CustomHotkeys, MissingOrWrongTypedStoreGivesEmptySet)
{
    EXPECT_TRUE(kivano::CustomHotkeys(std::nullopt).isEmpty());
    EXPECT_TRUE(kivano::CustomHotkeys(nlohmann::json::array({1})).isEmpty());
    const nlohmann::json stored = {{"history", nlohmann::json::object()}};
    // The empty object under "history" must survive loading, since it carries meaning and is not
    // the same as a missing entry.
    EXPECT_EQ(kivano::CustomHotkeys(stored).dictionary, stored);
}

TEST(URLCommandConsent, KeepsSensitiveNamesOnceSorted)
{
    const QStringList input = {"record-screen", "capture-area", "add", "record-screen", "annotate", "bogus"};
    // capture-area and bogus are dropped, the repeated record-screen is merged, and the rest comes
    // out in alphabetical order whatever the input order.
    EXPECT_EQ(kivano::URLCommandConsent::normalized(input), (QStringList{"add", "annotate", "record-screen"}));
    EXPECT_TRUE(kivano::URLCommandConsent::normalized({}).isEmpty());
}

TEST(AppLanguage, LocalizationPicksFirstShippedLanguage)
{
    // The first entry that matches wins: fr-FR is passed over and en-US beats the later ko-KR. "C"
    // is passed over as well, otherwise the list with ko_KR.UTF-8 would give "en". With no match
    // the answer is "en".
    const struct {
        QStringList preferred;
        const char* code;
    } cases[] = {
        {{"fr-FR", "en-US", "ko-KR"}, "en"}, {{"zh-Hans"}, "en"}, {{}, "en"},
        {{"ko-KR", "en"}, "ko"},             {{"C", "ko_KR.UTF-8"}, "ko"}, {{"de", "fr"}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLanguage::localization(c.preferred), c.code) << c.preferred.join(',').toStdString();
}

TEST(AppLanguage, StoredListAndRelaunch)
{
    EXPECT_EQ(AppLanguage(QStringList{"ko-KR"}), AppLanguage(AppLanguage::korean));
    // A stored language that is not shipped becomes English, whereas an empty or absent list means
    // following the system.
    EXPECT_EQ(AppLanguage(QStringList{"fr"}), AppLanguage(AppLanguage::english));
    EXPECT_EQ(AppLanguage(QStringList{}), AppLanguage(AppLanguage::system));
    EXPECT_EQ(AppLanguage(std::nullopt), AppLanguage(AppLanguage::system));
    EXPECT_EQ(AppLanguage(AppLanguage::korean).appleLanguages(), QStringList{"ko"});
    EXPECT_FALSE(AppLanguage(AppLanguage::system).appleLanguages().has_value());

    // Following the system with ko-KR preferred resolves to "ko" while "en" is running, so a
    // relaunch is due. An explicit English choice ignores the preferred list.
    EXPECT_TRUE(AppLanguage(AppLanguage::system).needsRelaunch("en", {"ko-KR"}));
    EXPECT_FALSE(AppLanguage(AppLanguage::english).needsRelaunch("en", {"ko-KR"}));
    EXPECT_EQ(AppLanguage::nativeName("ko"), QString("한국어"));
    EXPECT_EQ(AppLanguage::nativeName("en"), QString("English"));
    EXPECT_EQ(AppLanguage::nativeName("xx"), QString("xx"));
}
